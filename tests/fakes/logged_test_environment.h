// What most engine tests stand on: a fresh directory, an application
// (ApplicationHooks) whose error log "errors.log" lies in it, and a clock the
// test moves, starting at 2026-12-10 19:45:10 UTC.
#pragma once

#include <string>

#include "engine/foundation/errors/glog.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_application.h"

class LoggedTestEnvironment {
 protected:
  LoggedTestEnvironment() : log_app_(GStr(dir_.path().c_str()), GStr("errors.log")), use_log_app_(log_app_), use_clock_(clock_) {}
  ~LoggedTestEnvironment() { GLog::Reset(); }

  std::string ErrorLog() const { return ReadFile(dir_ / "errors.log"); }

  TempDir dir_;
  TestApplication log_app_;
  ScopedApplication use_log_app_;
  FakeClock clock_{FakeClock::UtcMicros(2026, 12, 10, 19, 45, 10)};
  ScopedClock use_clock_;
};
