// The handlers of processor exceptions (SIGSEGV, SIGBUS, SIGFPE, SIGILL) for
// the whole process.
//
// On Linux a fault cannot become an engine exception: a C++ exception may not
// leave a signal handler, and code that faulted may have left a lock or the
// heap in any state. So a request cannot go on after one. The handler runs on
// the thread's alternate stack (when the thread has one, see
// UseAlternateSignalStack) and
//   1. writes the W021 report (processor_exception_report.h) to the error log
//      and to standard error with open, write and close only;
//   2. has the trace files flushed by the function the application gave,
//      for at most 2 seconds (past that the process ends all the same);
//   3. lets the signal take its default course: the process ends (with a
//      core dump unless its core size limit is 0 or it is not dumpable; the
//      report says which), and the service manager starts it again.
// A second fault while the handler runs ends the process at once.
//
// The handler cannot work out the error log's file name (it depends on the
// date and the settings): UpdateProcessorExceptionLog takes it, and the
// local time's offset from UTC, ahead of time. Call it at start-up and then
// now and then (the engine does at every new minute of requests).
#pragma once

// Installs the handlers; `flush_traces` (may be null) flushes every trace
// file without waiting long for any. Installs are counted: the handlers stay
// until as many removes, which put back the ones found at the first install.
// A later install only replaces `flush_traces`.
void InstallProcessorExceptionHandlers(void (*flush_traces)());
void RemoveProcessorExceptionHandlers();

// Takes the error log's current file name (GLog::ErrorLogFileName) and the
// local offset from UTC for the handler's report.
void UpdateProcessorExceptionLog();

// Gives the calling thread an alternate signal stack for the rest of its
// life, unless it has one: a fault caused by a stack overflow can then still
// be reported.
void UseAlternateSignalStack();
