#include "service/queue/section_beep.h"

#include "service/log/service_log.h"

void SectionBeep(platform::Beeper* beeper, const GStr& section, int frequency, int duration_ms) {
  if (beeper == nullptr || !beeper->Beep(frequency, duration_ms)) {
    log_message(2, "In %s: beep %d Hz for %d ms (no speaker)", section.c_str(), frequency, duration_ms);
  }
}
