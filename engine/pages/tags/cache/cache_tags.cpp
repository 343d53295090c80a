#include "engine/pages/tags/cache/cache_tags.h"

namespace {

constexpr TagEntry kTags[] = {{"zcache", MakeTag<ZCache>}};

}  // namespace

std::span<const TagEntry> CacheTags() { return kTags; }
