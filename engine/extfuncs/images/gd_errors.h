// libgd's failures as engine errors.
#pragma once

// W018 "Error in GD-function $gdfunc" with the attributes "gdfunc" and
// "error" and the location "<file>:<line>", raised as a GFatalExc.
[[noreturn]] void ThrowGdError(const char* gdfunc, const char* error, const char* file, int line);
