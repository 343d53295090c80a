// A semaphore member with a maximum count. It is acquired like a mutex, with
// GMutex::GLock(Handle(), limit) or GMutex::Acquire(Handle(), limit), and a
// count taken with GMutex::Acquire is given back with Release.
#pragma once

#include "platform/threads/semaphore.h"

class GSemaphore {
 public:
  // 0 <= initial <= maximum, maximum > 0 (std::invalid_argument otherwise).
  GSemaphore(int initial, int maximum) : semaphore_(initial, maximum) {}
  GSemaphore(const GSemaphore&) = delete;
  GSemaphore& operator=(const GSemaphore&) = delete;

  platform::Semaphore* Handle() noexcept { return &semaphore_; }

  // Gives one count back. On failure (the count is at its maximum, or a null
  // handle) returns false and logs "GSemaphore::Release failed with errcode
  // %ld. Previous count = %d. Callstack is:\n<stack>", the previous count
  // being -1 when there is none to tell.
  static bool Release(platform::Semaphore* handle);
  bool Release() { return Release(&semaphore_); }

 private:
  platform::Semaphore semaphore_;
};
