// Failed internal checks and failed system calls, raised as engine exceptions.
//
// Both raisers make a coded error and throw a reported GFatalExc*: W001
// "Assert failed" with "expr" and "location" ("source:line"), and W017 "Error
// in Win32-function" with "winfunc", "resultcode", "description" and
// "location". The source is a short name ("dbuffer") or a header path
// ("common/refptr"). The thread's script location is offered as "location"
// only where none was given.
#pragma once

[[noreturn]] void ThrowAssertion(const char* expression, const char* source, int line);

// Reads the thread's last error first, before anything can change it.
[[noreturn]] void ThrowWinError(const char* function, const char* source, int line);

// For places that must not throw (destructors): writes the failed check W001
// to the error log, and stops a debug build (NDEBUG not set) at once.
void ReportFailedCheck(const char* expression, const char* source, int line) noexcept;

// Makes the failed checks of the shared lowest code (common/failed_check.h:
// refptr) raise and report as the two functions above do. A program calls it
// once at start, before its threads.
void InstallCheckRaisers();

// G_ASSERT(condition, "source"): raises W001 naming the condition when false.
#define G_ASSERT(condition, source) \
  ((condition) ? static_cast<void>(0) : ThrowAssertion(#condition, source, __LINE__))
