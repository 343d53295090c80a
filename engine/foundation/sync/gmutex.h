// The engine's mutex member and the timed wait used with it.
//
// A "handle" here is the platform object that is waited for: the mutex of a
// GMutex or GSync, or the semaphore of a GSemaphore. Every wait has a limit in
// milliseconds (platform::kInfinite for none), timed on the monotonic clock as
// one budget; signals do not end it early.
//
// Outcomes of a wait:
// - acquired, also when the mutex was abandoned (its owner thread ended while
//   holding it): the caller owns it;
// - timed out: nothing is held and nothing is logged; the caller decides what
//   that means (the application raises its mutex-timeout error);
// - failed (a null handle): nothing is held and the line "<operation> failed
//   with errcode %ld. Callstack is:\n<stack>" goes to the error log.
#pragma once

#include <cstdint>

#include "platform/threads/mutex.h"
#include "platform/threads/sync_object.h"

class GMutex {
 public:
  GMutex() = default;
  GMutex(const GMutex&) = delete;
  GMutex& operator=(const GMutex&) = delete;

  platform::SyncObject* Handle() noexcept { return &mutex_; }

  // Holds the handle it acquired for its scope, or nothing after a timeout or
  // failure (test it). A mutex is unlocked and a semaphore gets its count back
  // when the guard releases.
  class GLock {
   public:
    GLock(platform::SyncObject* handle, uint32_t timeout_ms);
    ~GLock();
    GLock(const GLock&) = delete;
    GLock& operator=(const GLock&) = delete;

    bool IsLocked() const noexcept { return handle_ != nullptr; }
    explicit operator bool() const noexcept { return IsLocked(); }

    // Releases a held handle now and empties the guard; returns whether the
    // release succeeded, and false when nothing was held.
    bool Unlock();

   private:
    platform::SyncObject* handle_;
  };

  // The guard's wait without a guard: true when acquired (also abandoned).
  // The caller releases the handle.
  static bool Acquire(platform::SyncObject* handle, uint32_t timeout_ms);

 private:
  platform::Mutex mutex_;
};
