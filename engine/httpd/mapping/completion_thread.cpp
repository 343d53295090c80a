/*
 * Feeds one thread from a queue guarded by a mutex: Post appends and wakes it, and Run takes jobs
 * from the front until stopping_ is set and the queue is empty.
 */
#include "engine/httpd/mapping/completion_thread.h"

#include <utility>

CompletionThread::CompletionThread() : thread_([this] { Run(); }) {}

CompletionThread::~CompletionThread() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void CompletionThread::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    jobs_.push_back(std::move(job));
  }
  work_.notify_one();
}

void CompletionThread::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    work_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, and nothing left
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // The job runs without the lock; a job that calls Post would otherwise block on the mutex its
    // own thread holds.
    hold.unlock();
    job();
    hold.lock();
  }
}
