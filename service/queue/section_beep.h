// A beep of a section: on the speaker when the machine has one, else as a log
// line, so that an operator who configured a signal always finds a trace of it.
#pragma once

#include "engine/foundation/text/gstr.h"
#include "platform/machine/beeper.h"

// `beeper` may be null (no speaker configured).
void SectionBeep(platform::Beeper* beeper, const GStr& section, int frequency, int duration_ms);
