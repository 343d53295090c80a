// A lock member for short stretches of work that need no time limit (thread
// map, tracer, rate table, DNS cache, logs, sessions). The owner thread may
// enter again while inside (the error log is written from code that already
// holds the log lock); it is free once left as often as entered.
//
// The lower-case names make it usable with std::lock_guard and
// std::unique_lock. Should a thread end while inside, the next thread to
// enter gets in rather than waiting for ever.
#pragma once

#include <cstdint>

#include "platform/threads/mutex.h"

class GCriticalSection {
 public:
  GCriticalSection() = default;
  GCriticalSection(const GCriticalSection&) = delete;
  GCriticalSection& operator=(const GCriticalSection&) = delete;

  // A free lock is taken without making a deadline.
  void lock() {
    if (mutex_.TryWait() == platform::WaitResult::kTimeout) mutex_.Wait(platform::Deadline(platform::kInfinite));
  }
  bool try_lock() { return TryLockFor(0); }
  // Enters when that is possible within `timeout_ms`; false otherwise.
  bool TryLockFor(uint32_t timeout_ms);
  // Only by the thread inside; a call by any other thread changes nothing.
  void unlock() { mutex_.Release(); }

 private:
  platform::Mutex mutex_;
};
