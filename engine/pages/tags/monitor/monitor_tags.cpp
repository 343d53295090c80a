/*
 * Binds the tag name zmonitor to ZMonitor in the table that TagFamilies fetches through
 * MonitorTags for registration at start-up.
 */
#include "engine/pages/tags/monitor/monitor_tags.h"

namespace {

constexpr TagEntry kTags[] = {
    DescribedTag<ZMonitor>("zmonitor",
                           "Runs its body while the request holds a named lock that every request of the process "
                           "shares.",
                           "H008 S006 Z001 Z003"),
};

}  // namespace

std::span<const TagEntry> MonitorTags() { return kTags; }
