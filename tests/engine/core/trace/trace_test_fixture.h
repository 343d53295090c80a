// A tracer's surroundings for tests: an application whose error log lies in
// a fresh directory, trace options and a log directory set by the test, and
// a clock the test moves (trace durations are read from it).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/gtracer.h"
#include "engine/core/trace/trace_environment.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "platform/threads/thread_id.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_trace_environment.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_application.h"

// Reaches into a tracer and its scopes, to damage them as stray writes would.
class GTracerTestAccess {
 public:
  static int32_t& Options(GTracer& tracer) { return tracer.fields_.options; }
  static GStr& PendingText(GTracer& tracer) { return tracer.pending_; }
  static void Reseal(GTracer& tracer) { tracer.Seal(true); }
  static GCriticalSection& Lock(GTracer& tracer) { return tracer.lock_; }
  static int16_t& Level(GTraceModule& module) { return module.fields_.level; }
};

// The text of an error attribute, "(none)" when it is not set.
inline std::string Attribute(const GFatalExc& raised, const char* name) {
  const ErrorAttribute* attribute = raised.GetError()->Attributes().Find(name);
  return attribute ? attribute->text.str() : "(none)";
}

class TraceTest : public ::testing::Test {
 protected:
  TraceTest() : app_(GStr(dir_.path().c_str()), GStr("errors.log")), use_app_(app_), use_clock_(clock_) {
    environment_.log_directory = GStr(dir_.path().c_str());
  }
  ~TraceTest() override { GLog::Reset(); }

  // A tracer of the calling thread with `options` in force.
  GTracer* NewTracer(int32_t options) {
    environment_.options = options;
    return new GTracer(&environment_);
  }

  static std::string ThreadHex() { return GStr::Format("%lX", platform::CurrentThreadId()).str(); }
  // "tmp_<thread>_<digit>.<extension>"
  static std::string TraceName(int digit, const char* extension) {
    return "tmp_" + ThreadHex() + "_" + std::to_string(digit) + "." + extension;
  }
  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
  bool Exists(const std::string& name) const { return access(Path(name).c_str(), F_OK) == 0; }
  std::string ErrorLog() const { return Read("errors.log"); }
  std::vector<std::string> ReadDirectoryNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  TestApplication app_;
  ScopedApplication use_app_;
  FakeClock clock_{FakeClock::UtcMicros(2026, 12, 10, 19, 45, 10)};
  ScopedClock use_clock_;
  FakeTraceEnvironment environment_;
};
