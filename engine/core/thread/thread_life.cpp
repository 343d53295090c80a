#include "engine/core/thread/thread_life.h"

#include <vector>

#include "engine/core/trace/gtracer.h"

// The records of the calling thread, ended with it.
class ThreadLifeWatch {
 public:
  ~ThreadLifeWatch() {
    for (const std::shared_ptr<ThreadLife>& life : lives_) life->End();
  }

  std::shared_ptr<ThreadLife> Add() {
    std::vector<std::shared_ptr<ThreadLife>> kept;
    for (std::shared_ptr<ThreadLife>& life : lives_) {
      life->ReleaseLeftTracer();
      if (life.use_count() > 1) kept.push_back(std::move(life));
    }
    lives_ = std::move(kept);
    lives_.push_back(std::make_shared<ThreadLife>());
    return lives_.back();
  }

 private:
  std::vector<std::shared_ptr<ThreadLife>> lives_;
};

void ThreadLife::LeaveTracer(GTracer* tracer) {
  left_tracer_.store(tracer);
  // The thread may have ended meanwhile without seeing it: then it goes now.
  // Whoever takes it from the record releases it, so it goes exactly once.
  if (!alive_.load()) ReleaseLeftTracer();
}

void ThreadLife::End() {
  alive_.store(false);
  ReleaseLeftTracer();
}

void ThreadLife::ReleaseLeftTracer() {
  if (GTracer* tracer = left_tracer_.exchange(nullptr)) tracer->Release();
}

uint64_t CallingThreadSerial() {
  static std::atomic<uint64_t> last_serial{0};
  thread_local const uint64_t serial = ++last_serial;
  return serial;
}

std::shared_ptr<ThreadLife> WatchCallingThread() {
  thread_local ThreadLifeWatch watch;
  return watch.Add();
}
