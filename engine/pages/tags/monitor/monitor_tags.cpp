#include "engine/pages/tags/monitor/monitor_tags.h"

namespace {

constexpr TagEntry kTags[] = {{"zmonitor", MakeTag<ZMonitor>}};

}  // namespace

std::span<const TagEntry> MonitorTags() { return kTags; }
