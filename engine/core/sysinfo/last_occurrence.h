// The note of when something last happened, for the overview's counters.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

// "(last at <time> - <duration> ago)" for a time after 1970, else "".
GStr FormatLastOccurrence(int64_t time, int64_t now);
