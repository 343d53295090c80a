/*
 * Runs one pass in three steps: due scans, then the top priority, then delivery. The scans come
 * first so that files they queue already count in the priority.
 */
#include "service/sections/section_pass.h"

#include <algorithm>

int top_priority(const GSectionLists& lists, time_t now) {
  int top = 0;
  for (const auto& section : lists.active) {
    if (section->files().HasActiveFile()) top = std::max(top, section->EffectivePriority(now));
  }
  return top;
}

time_t next_due_time(const GSectionLists& lists) {
  time_t earliest = 0;
  for (const auto& section : lists.active) {
    const time_t due = section->files().next_due();
    if (due > 0 && (earliest == 0 || due < earliest)) earliest = due;
  }
  return earliest;
}

bool process_sections(GSectionLists& lists, time_t now) {
  for (const auto& section : lists.active) {
    if (now >= section->next_rescan) {
      section->files().Scan();
      // Counted from this pass, not from the missed due time: a scan at 1000 makes the next one
      // due at 1600.
      section->next_rescan = now + kRescanIntervalSeconds;
    }
  }
  const int top = top_priority(lists, now);
  for (const auto& section : lists.active) {
    // With priorities 5, 9 and 9, the first section is skipped, and the third is asked only if the
    // second handled nothing.
    if (section->EffectivePriority(now) == top && section->files().ProcessFiles()) return true;
  }
  return false;
}

bool rewatch_lost_directories(GSectionLists& lists) {
  bool rewatched = false;
  // The call stands left of the || so that every section is tried, even after one has succeeded.
  for (const auto& section : lists.active) rewatched = section->files().WatchAgainIfLost() || rewatched;
  return rewatched;
}
