/*
 * Tries the speaker first and logs the beep when there is no beeper or its Beep fails.
 */
#include "service/queue/section_beep.h"

#include "service/log/section_log.h"

void SectionBeep(platform::Beeper* beeper, const GStr& section, int frequency, int duration_ms) {
  if (beeper == nullptr || !beeper->Beep(frequency, duration_ms)) {
    section_log(kLogAction, section, "beep %d Hz for %d ms (no speaker)", frequency, duration_ms);
  }
}
