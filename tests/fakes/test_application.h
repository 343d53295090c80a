// A stand-in for the application object (ApplicationHooks): a log directory and log
// patterns set by the test, and a record of what the foundation told it.
//
//   TestApplication app(dir);        // error log "error_%Y-%m.log" in dir
//   ScopedApplication use(app);      // Application() is now &app
#pragma once

#include <atomic>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/hooks/application_hooks.h"
#include "tests/fakes/scoped_install.h"

class TestApplication : public ApplicationHooks {
 public:
  explicit TestApplication(GStr log_directory = GStr(), GStr error_pattern = GStr("error_%Y-%m.log"),
                           GStr request_pattern = GStr("request_%Y-%m.log"));

  void UnrecoverableError(const GStr& report) override { unrecoverable.push_back(report); }
  void SetUnhealthy(const GStr& text) override { unhealthy.push_back(text); }
  [[noreturn]] void ThrowMutexTimeout(const char* location) override;
  // C005 with "file" = data_file and the detail as debug text.
  [[noreturn]] void ThrowInvalidDataFile(const char* detail) override;
  // Any thread that logs records the time.
  void SetCurrentTime(time_t now) override { current_time.store(now); }
  GStr GetLogDirectory() override { return log_directory; }
  GStr GetErrorLogPattern() override { return error_pattern; }
  GStr GetRequestLogPattern() override { return request_pattern; }
  const RunAsCredentials* GetRunAs() override { return run_as ? &*run_as : nullptr; }
  void SetRunAs(const RunAsCredentials& credentials) override { run_as = credentials; }
  // From `parameters`; raises a database error while `parameters_unreadable`.
  bool GetParameter(const char* name, GStr& value) override;

  GStr log_directory;
  GStr error_pattern;
  GStr request_pattern;
  std::optional<RunAsCredentials> run_as;
  GStr data_file = GStr("test.wad");
  std::vector<GStr> unrecoverable;
  std::vector<GStr> unhealthy;
  std::map<std::string, std::string> parameters;
  bool parameters_unreadable = false;
  std::atomic<time_t> current_time{0};
};

using ScopedApplication = ScopedInstall<ApplicationHooks, InstallApplication>;
