// An application object for tests: trace files and the error log in a fresh
// directory, requests that run what the test says, a host that records what
// the engine reports to it, and a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/crash/processor_exception_handler.h"
#include "engine/core/global/gglobal.h"
#include "tests/fakes/fake_thread_request.h"
#include "tests/fakes/logged_test_environment.h"

// Reaches into the application object where a test must set up what only
// start-up or the kernel would.
class GGlobalTestAccess {
 public:
  static void SetInitialised(GGlobal& global, bool on) { global.initialised_ = on; }
  static GRWLock& RestartLock(GGlobal& global) { return global.restart_lock_; }
  // The waits for the global mutex that are 30 s in the engine.
  static void ShortenMutexWaits(GGlobal& global, uint32_t ms) { global.global_wait_ms_ = ms; }
  static void SetRestartCount(GGlobal& global, int32_t count) { global.restart_count_ = count; }
  // Takes the calling thread's entry out of the map (the object stays with
  // the caller).
  static GThread* TakeEntry(GGlobal& global, unsigned long thread_id) {
    std::lock_guard<GCriticalSection> guard(global.threadcs_);
    GThread* thread = global.threads_.at(thread_id);
    global.threads_.erase(thread_id);
    return thread;
  }
  // Files the object of thread `from` under `to`, as when the kernel gives an
  // ended thread's id to a new thread.
  static void MoveEntry(GGlobal& global, unsigned long from, unsigned long to) {
    GThread* thread = TakeEntry(global, from);
    std::lock_guard<GCriticalSection> guard(global.threadcs_);
    global.threads_[to] = thread;
  }
};

class TestGlobal : public GGlobal {
 public:
  GStr GetLogDirectory() override { return log_directory; }
  int32_t GetTraceOptions() override { return options; }
  // The test environment's error log, as the application it replaces had.
  GStr GetErrorLogPattern() override { return GStr("errors.log"); }
  // A request for each control block (none without one), running `on_main`.
  refptr<ThreadRequest> CreateRequest(EXTENSION_CONTROL_BLOCK* ecb, GThread&) override {
    if (!ecb) return nullptr;
    refptr<FakeThreadRequest> request = new FakeThreadRequest(ecb->lpszPathInfo);
    request->main = [this, raw = request.get()] { return on_main ? on_main(*raw) : HSE_STATUS_SUCCESS; };
    return request;
  }

  GStr log_directory;
  int32_t options = 0;
  std::function<DWORD(FakeThreadRequest&)> on_main;

 protected:
  GThread* CreateThread() override {
    ++threads_made;
    return GGlobal::CreateThread();
  }

 public:
  std::atomic<int> threads_made{0};
};

// A host of one request at a time: the control block it fills and what the
// engine reported to it.
class TestHost {
 public:
  explicit TestHost(const char* path) : path_(path) {
    ecb_.cbSize = sizeof ecb_;
    ecb_.ConnID = this;
    ecb_.lpszMethod = const_cast<char*>("GET");
    ecb_.lpszPathInfo = path_.data();
    ecb_.ServerSupportFunction = &ServerSupport;
  }

  EXTENSION_CONTROL_BLOCK* ecb() { return &ecb_; }
  std::vector<std::string> unhealthy_reports() {
    std::lock_guard<std::mutex> guard(lock_);
    return unhealthy_reports_;
  }

 private:
  static BOOL ServerSupport(HCONN conn, DWORD request, LPVOID buffer, LPDWORD, LPDWORD) {
    auto* host = static_cast<TestHost*>(conn);
    if (request != HSE_REQ_REPORT_UNHEALTHY) return 0;
    std::lock_guard<std::mutex> guard(host->lock_);
    host->unhealthy_reports_.push_back(static_cast<const char*>(buffer));
    return 1;
  }

  std::string path_;
  EXTENSION_CONTROL_BLOCK ecb_{};
  std::mutex lock_;
  std::vector<std::string> unhealthy_reports_;
};

class GlobalTest : public ::testing::Test, protected LoggedTestEnvironment {
 protected:
  GlobalTest() {
    global_.log_directory = GStr(dir_.path().c_str());
    UpdateProcessorExceptionLog();  // as loading the settings does
  }

  TestGlobal global_;
};
