// A per-thread object's surroundings for tests: a fake application object
// (trace files in a fresh directory, an engine clock, the requests it hands
// out), an error log in that directory and a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/thread/gthread.h"
#include "engine/core/trace/gtrace_module.h"
#include "platform/threads/thread_id.h"
#include "tests/fakes/fake_thread_application.h"
#include "tests/fakes/logged_test_environment.h"

class ThreadTest : public ::testing::Test, protected LoggedTestEnvironment {
 protected:
  ThreadTest() { app_.environment.log_directory = GStr(dir_.path().c_str()); }

  // A per-thread object of the calling thread with trace `options`.
  std::unique_ptr<GThread> NewThread(int32_t options = 0) {
    app_.environment.options = options;
    return std::make_unique<GThread>(app_);
  }

  // The finished trace of the calling thread's first outermost scope.
  std::string FinishedTrace() const {
    return ReadFile(dir_ / GStr::Format("tmp_%lX_0.old", platform::CurrentThreadId()).str());
  }

  FakeThreadApplication app_;
};
