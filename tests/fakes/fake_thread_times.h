// Thread times the test sets, in place of the processor's: while the object
// lives, platform::CurrentThreadTimes answers what Advance made of them
// (starting at 0), on every thread.
//
//   ScopedThreadTimes times;
//   times.Advance(1, 2);   // 1 ms more in the kernel, 2 ms more in the program
#pragma once

#include <mutex>

#include "platform/threads/thread_times.h"

class ScopedThreadTimes {
 public:
  ScopedThreadTimes() {
    Set({});
    platform::SetThreadTimesReader(&Read);
  }
  ~ScopedThreadTimes() { platform::SetThreadTimesReader(nullptr); }
  ScopedThreadTimes(const ScopedThreadTimes&) = delete;
  ScopedThreadTimes& operator=(const ScopedThreadTimes&) = delete;

  void Advance(double kernel_ms, double user_ms) {
    const platform::ThreadTimes now = Read();
    Set({now.kernel_ms + kernel_ms, now.user_ms + user_ms});
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static platform::ThreadTimes& Times() {
    static platform::ThreadTimes times;
    return times;
  }
  static void Set(const platform::ThreadTimes& times) {
    std::lock_guard<std::mutex> guard(Lock());
    Times() = times;
  }
  static platform::ThreadTimes Read() {
    std::lock_guard<std::mutex> guard(Lock());
    return Times();
  }
};
