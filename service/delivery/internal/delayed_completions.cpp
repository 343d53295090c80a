/*
 * Queues write completions with their due times and runs them one by one on a worker thread. The
 * worker, Add, AwaitIdle and the destructor share one lock and one condition variable.
 */
#include "service/delivery/internal/delayed_completions.h"

#include <utility>

// thread_ is the last member, so Run starts when all the state it uses has been built.
DelayedCompletions::DelayedCompletions(std::chrono::milliseconds delay, Complete complete)
    : delay_(delay), complete_(std::move(complete)), thread_([this] { Run(); }) {}

DelayedCompletions::~DelayedCompletions() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void DelayedCompletions::Add(uint32_t bytes) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    due_.push_back(Due{std::chrono::steady_clock::now() + delay_, bytes});
  }
  changed_.notify_all();
}

void DelayedCompletions::AwaitIdle() {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [this] { return due_.empty() && !completing_; });
}

void DelayedCompletions::Run() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    changed_.wait(guard, [this] { return stopping_ || !due_.empty(); });
    if (due_.empty()) return;  // stopping, nothing left
    // With one fixed delay, the oldest entry is also the next one due.
    const Due next = due_.front();
    due_.pop_front();
    // Covers the time when the queue is already empty but the callback still runs; without it
    // AwaitIdle would return too early.
    completing_ = true;
    guard.unlock();
    // A stop does not cut the delay short: the engine learns of each write as
    // it would otherwise.
    std::this_thread::sleep_until(next.at);
    complete_(next.bytes);
    guard.lock();
    completing_ = false;
    changed_.notify_all();
  }
}
