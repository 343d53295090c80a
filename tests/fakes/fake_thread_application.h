// An application object as a per-thread object sees it (ThreadApplication):
// a trace environment, an engine clock and the requests the test hands out.
//
//   FakeThreadApplication app;
//   app.next_request = new FakeThreadRequest("/a.zml");
//   GThread thread(app);
#pragma once

#include <atomic>

#include "engine/core/thread/gthread.h"
#include "engine/core/thread/thread_application.h"
#include "tests/fakes/fake_thread_request.h"
#include "tests/fakes/fake_trace_environment.h"

class FakeThreadApplication : public ThreadApplication {
 public:
  TraceEnvironment* GetTraceEnvironment() override { return &environment; }
  int64_t GetClock() const override { return clock.load(); }
  // Hands out `next_request` (each ECB's and the request without one), and
  // counts the calls.
  refptr<ThreadRequest> CreateRequest(EXTENSION_CONTROL_BLOCK*, GThread&) override {
    ++requests_made;
    return next_request;
  }
  GCache* GetCache() override { return cache; }

  FakeTraceEnvironment environment;
  std::atomic<int64_t> clock{1000000};
  refptr<FakeThreadRequest> next_request;
  int requests_made = 0;
  GCache* cache = nullptr;
};
