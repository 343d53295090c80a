// One processing pass over the active sections, and what the main loop's
// wait plan asks of them.
//
// A pass first scans every section whose rescan time has come (at the first
// pass, then every 600 s), which also arms its directory watch: a section
// that handles a file in every pass must not keep the others from their
// scans. Each section has an effective priority (see
// GSection::EffectivePriority). The pass then serves only the sections whose
// effective priority equals the highest one among the sections holding a
// waiting file, in list order, and ends with the first section that handled a
// file, so that the stop request and the wait plan are looked at between files.
#pragma once

#include <ctime>

#include "service/sections/section_lists.h"

inline constexpr time_t kRescanIntervalSeconds = 600;

// The highest effective priority at `now`, at least 0, of the active sections
// that hold a waiting file.
int top_priority(const GSectionLists& lists, time_t now);

// The earliest due time over the active sections; 0 when none has one.
time_t next_due_time(const GSectionLists& lists);

// One pass at `now`; true when a section handled a file.
bool process_sections(GSectionLists& lists, time_t now);

// Opens the lost directory watches of the active sections again whose
// directories are back (see GSectionFiles::WatchAgainIfLost); true when one
// was, since its scan may have queued files.
bool rewatch_lost_directories(GSectionLists& lists);
