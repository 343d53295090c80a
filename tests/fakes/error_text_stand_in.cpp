// The system error texts, for tests of code that logs them: "error (code)".
#include <cstdint>

#include "engine/foundation/gstr.h"

GStr GetErrorText(uint32_t code);

GStr GetErrorText(uint32_t code) { return GStr::Format("error (%u)", code); }
