/*
 * Joins a moment and its age into one note; zero or a negative time counts as no occurrence.
 */
#include "engine/core/sysinfo/last_occurrence.h"

#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/time/gdatetime.h"

GStr FormatLastOccurrence(int64_t time, int64_t now) {
  if (time <= 0) return GStr();
  GDateTime when;
  when.SetTime(time);
  return GStr::Format("(last at %s - %s ago)", when.Format().c_str(), FormatDuration(now - time).c_str());
}
