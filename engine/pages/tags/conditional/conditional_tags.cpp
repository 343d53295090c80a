#include "engine/pages/tags/conditional/conditional_tags.h"

namespace {

constexpr TagEntry kTags[] = {
    {"zif", MakeTag<ZIf>},       {"zelse", MakeTag<ZElse>}, {"zonchange", MakeTag<ZOnChange>},
    {"zswitch", MakeTag<ZSwitch>}, {"zcase", MakeTag<ZCase>}, {"zlang", MakeTag<ZLang>},
};

}  // namespace

std::span<const TagEntry> ConditionalTags() { return kTags; }
