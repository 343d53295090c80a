// Statements on an engine thread: the test's own thread gets a per-thread
// object (GThread) whose requests the test hands out, and the database
// layer's link to engine threads is installed. Other threads are threads
// the engine does not run, as in the engine.
#pragma once

// Before the ODBC headers, which make BOOL a macro the control block's
// "using BOOL" cannot follow.
#include "tests/fakes/fake_thread_application.h"

#include <functional>
#include <memory>

#include "engine/db/threads/gthread_db_side.h"
#include "tests/engine/db/db_test_fixture.h"

class EngineThreadTest : public DbTest {
 protected:
  EngineThreadTest() {
    thread_app_.environment.log_directory = GStr(dir_.path().c_str());
    request_ = new FakeThreadRequest("/orders/list.zml");
    thread_app_.next_request = request_;
    thread_ = std::make_unique<GThread>(thread_app_);
    EngineThreadOfThisThread() = thread_.get();
    InstallGThreadDBSides([] { return EngineThreadOfThisThread(); });
  }
  ~EngineThreadTest() override {
    InstallGThreadDBSides(nullptr);
    EngineThreadOfThisThread() = nullptr;
  }

  // Runs `work` as the main part of a request on the engine thread; a
  // request that never got there fails the test (its checks never ran).
  void RunRequest(const std::function<void()>& work) {
    bool ran = false;
    request_->main = [&] {
      ran = true;
      work();
      return HSE_STATUS_SUCCESS;
    };
    EXTENSION_CONTROL_BLOCK ecb{};
    thread_->RunRequest(&ecb);
    EXPECT_TRUE(ran) << "the request's main part did not run";
  }

  // What the engine's lookup of the calling thread's object answers.
  static GThread*& EngineThreadOfThisThread() {
    thread_local GThread* thread = nullptr;
    return thread;
  }

  FakeThreadApplication thread_app_;
  refptr<FakeThreadRequest> request_;
  std::unique_ptr<GThread> thread_;
};
