// The process locale, shared by every thread.
//
// The process runs in the "C" locale from start-up on and never changes it
// itself. Some libraries do for a moment: the PostgreSQL ODBC driver sets
// LC_CTYPE while it connects and puts it back afterwards. glibc frees the
// previous locale names on every change, so a second change or a reader of
// the name at the same moment uses freed memory. Invariant: code that may
// change the locale runs under a `ProcessLocaleChange`; readers of the name
// go through `SteadyProcessLocaleName`, which never waits for a change.
#pragma once

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

namespace platform {

// Held around a call that may change the process locale (an ODBC connect);
// such calls run one at a time.
class ProcessLocaleChange {
 public:
  ProcessLocaleChange();
  ProcessLocaleChange(const ProcessLocaleChange&) = delete;
  ProcessLocaleChange& operator=(const ProcessLocaleChange&) = delete;

 private:
  std::unique_lock<std::shared_mutex> lock_;
};

// The name setlocale(LC_ALL, NULL) gives, or nothing while a change runs.
std::optional<std::string> SteadyProcessLocaleName();

}  // namespace platform
