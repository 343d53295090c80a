// ApplicationHooks: what the foundation asks of the application object.
//
// The application object implements it and installs itself while it lives.
// With none installed there is no application: exceptions note "No 'Global'-
// object ?!" and the error log has no file (messages go to the event log).
#pragma once

#include <sys/types.h>

#include <ctime>
#include <vector>

#include "engine/foundation/text/gstr.h"

// The account the engine acts as for file access ("run as" setting).
struct RunAsCredentials {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

class ApplicationHooks {
 public:
  virtual ~ApplicationHooks() = default;
  // An error of level Fatal was reported: record it and mark the application
  // unhealthy. Called with the exception's report text.
  virtual void UnrecoverableError(const GStr& report) = 0;
  // Marks the application unhealthy with `text` (a database that stopped with
  // an internal error); only the first call while healthy takes effect.
  virtual void SetUnhealthy(const GStr& text) = 0;
  // Raises W002 "Mutex timeout" with the application's thread information;
  // `location` names the lock that timed out.
  [[noreturn]] virtual void ThrowMutexTimeout(const char* location) = 0;
  // Raises C005 "Invalid application data" naming the application's data
  // file; `detail` (may be null) says what is wrong and becomes a debug line.
  // Readers of stored values (sessions, data-file records) raise it too.
  [[noreturn]] virtual void ThrowInvalidDataFile(const char* detail) = 0;
  // Records `now` as the application's current time (read by the background
  // thread and the statistics). The time itself comes from platform::CurrentClock.
  // Called from every thread that logs an error, at the same time.
  virtual void SetCurrentTime(time_t now) = 0;
  virtual GStr GetLogDirectory() = 0;
  // strftime patterns of the error and request logs, relative to the log
  // directory unless absolute; "" switches the file off.
  virtual GStr GetErrorLogPattern() = 0;
  virtual GStr GetRequestLogPattern() = 0;
  // The "run as" account, or null to act as the process itself.
  virtual const RunAsCredentials* GetRunAs() = 0;
  // Keeps the account the settings logged on for "run as" (GetRunAs answers
  // it from then on); threads started later for the engine act as it.
  virtual void SetRunAs(const RunAsCredentials& run_as) = 0;
  // The application parameter `name` (for example "dns_positive_ttl") into
  // `value`; false when there is no parameter cache or the parameter has no
  // value. May raise (GFatalExc*) when the parameters cannot be read.
  virtual bool GetParameter(const char* name, GStr& value) = 0;
};

// The installed application, or null when there is none.
ApplicationHooks* Application();
// Installs the application (null: none). The object must outlive its use.
void InstallApplication(ApplicationHooks* application);
