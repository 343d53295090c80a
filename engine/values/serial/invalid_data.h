// The error of stored values that cannot be read back: C005 "Invalid
// application data", raised through the application object (it names its
// data file), with a text that says what was wrong as the debug line.
#pragma once

#include "engine/foundation/text/gstr.h"

// Raises C005 with `detail`. Without an application the same error is
// raised here, without a file name.
[[noreturn]] void RaiseInvalidData(const GStr& detail);

// A character as the messages show it: 'c' when printable ASCII, else
// "byte 0xNN"; "end of data" for -1.
GStr ShowDataChar(int c);
