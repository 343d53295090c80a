#include "engine/pages/tags/blocks/block_tags.h"

namespace {

constexpr TagEntry kTags[] = {
    {"zignore", MakeTag<ZIgnore>},   {"zcomment", MakeTag<ZComment>},         {"zassert", MakeTag<ZAssert>},
    {"zcapture", MakeTag<ZCapture>}, {"ztransaction", MakeTag<ZTransaction>},
};

}  // namespace

std::span<const TagEntry> BlockTags() { return kTags; }
