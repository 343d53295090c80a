// What the shared lowest code does when one of its internal checks fails (a
// null refptr dereferenced, a counted object destroyed while referenced).
//
// The engine's errors layer, above this one, raises such a failure as its
// coded error W001 (a GFatalExc*) and reports it to the error log; a program
// installs it at start with InstallCheckRaisers()
// (engine/foundation/errors/assertion.h). Until then a failed check is
// written to standard error; raising it then aborts the process, and
// reporting it aborts a debug build (NDEBUG not set), as the engine's report
// does.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>

struct CheckRaisers {
  // Throws the failure; a raiser that returns ends the process.
  void (*raise)(const char* expression, const char* source, int line);
  // Reports the failure without throwing (for destructors).
  void (*report)(const char* expression, const char* source, int line) noexcept;
};

namespace check_internal {

inline void Tell(const char* expression, const char* source, int line) noexcept {
  std::fprintf(stderr, "Failed check '%s' at %s:%d\n", expression, source, line);
}
inline void AbortRaise(const char* expression, const char* source, int line) {
  Tell(expression, source, line);
  std::abort();
}
inline void TellReport(const char* expression, const char* source, int line) noexcept {
  Tell(expression, source, line);
#ifndef NDEBUG
  std::abort();
#endif
}
inline constexpr CheckRaisers kUntilInstalled{AbortRaise, TellReport};
inline std::atomic<const CheckRaisers*> installed{&kUntilInstalled};

}  // namespace check_internal

// Installs `raisers`, which must live as long as the process; null returns to
// the behaviour before any installation.
inline void SetCheckRaisers(const CheckRaisers* raisers) {
  check_internal::installed.store(raisers ? raisers : &check_internal::kUntilInstalled);
}

[[noreturn]] inline void RaiseCheckFailure(const char* expression, const char* source, int line) {
  check_internal::installed.load()->raise(expression, source, line);
  std::abort();
}

inline void ReportCheckFailure(const char* expression, const char* source, int line) noexcept {
  check_internal::installed.load()->report(expression, source, line);
}
