/*
 * Holds the family's single tag entry in a constant table with static storage, so the span that
 * CacheTags returns stays valid while the program runs.
 */
#include "engine/pages/tags/cache/cache_tags.h"

namespace {

constexpr TagEntry kTags[] = {
    DescribedTag<ZCache>("zcache",
                         "Keeps the output of its body, per name and key, and sends it again to later requests "
                         "without running the body; one request makes an expired output again while the others "
                         "wait for it. A run that ended in an error keeps nothing.",
                         "H008 S006"),
};

}  // namespace

std::span<const TagEntry> CacheTags() { return kTags; }
