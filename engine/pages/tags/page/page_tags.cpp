#include "engine/pages/tags/page/page_tags.h"

namespace {

constexpr TagEntry kTags[] = {
    {"zinclude", MakeTag<ZInclude>},
    {"zpage", MakeTag<ZPage>},
};

}  // namespace

std::span<const TagEntry> PageTags() { return kTags; }
