// What the engine's lock guards wait for and release: a mutex or a semaphore
// (the objects that Windows lets one wait function and one guard handle).
#pragma once

#include "platform/time/deadline.h"

namespace platform {

enum class WaitResult {
  kAcquired,   // the object was free (or is owned by the caller, for a mutex)
  kAbandoned,  // a mutex whose owner thread ended while holding it; now the caller's
  kTimeout,    // the deadline passed first
  kFailed,     // the wait could not be made; the last error says why
};

class SyncObject {
 public:
  virtual ~SyncObject() = default;

  // Waits until the object is acquired or the deadline passes. Signals that
  // interrupt the thread do not end the wait early.
  virtual WaitResult Wait(const Deadline& deadline) = 0;

  // Acquires the object only if that needs no waiting (kTimeout otherwise).
  // Lock guards try this first: a free object then costs no clock reading.
  virtual WaitResult TryWait() { return Wait(Deadline(0)); }

  // Gives back one acquisition: a mutex is unlocked once, a semaphore gains
  // one count. False, with the last error set, when that is not allowed (a
  // mutex the caller does not own, a semaphore at its maximum).
  virtual bool Release() = 0;
};

}  // namespace platform
