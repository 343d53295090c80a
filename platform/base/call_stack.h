// The calling thread's call stack as text, for failure lines in logs: one
// frame a line ("binary(function+offset) [address]" as the C library gives it),
// innermost first, without the frames of this function.
#pragma once

#include <string>

namespace platform {

// Leaves out `skip` more frames of the caller's own (its helpers).
std::string CallStackText(int skip = 0);

}  // namespace platform
