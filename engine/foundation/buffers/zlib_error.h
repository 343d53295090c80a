// The engine's report of a failed zlib call: W022 "Error in zlib-function
// $zlibfunc", raised as a GFuncExc with the attributes "zlibfunc" (the
// function's name), "errcode" (zlib's result, a number) and "error" (zlib's
// message, or "(no message available)" when it gave none).
#pragma once

[[noreturn]] void ThrowZlibError(const char* function, int result, const char* message);
