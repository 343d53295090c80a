#include "engine/pages/tags/scope/scope_tags.h"

namespace {

constexpr TagEntry kTags[] = {
    {"zscope", MakeTag<ZScope>},
    {"zrepeat", MakeTag<ZRepeat>},
    {"zwhile", MakeTag<ZWhile>},
    {"zsql", MakeTag<ZSql>},
};

}  // namespace

std::span<const TagEntry> ScopeTags() { return kTags; }
