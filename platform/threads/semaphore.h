// A counting semaphore with a maximum, as Windows semaphores have: a wait
// takes one count, a release gives counts back and fails, changing nothing,
// when that would pass the maximum (so a release too many is reported rather
// than silently letting an extra thread in later).
//
// Thread-safe. Waits are timed on the monotonic clock; signals do not end them.
// The semaphore must not be destroyed while a thread waits for it.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/threads/sync_object.h"

namespace platform {

class Semaphore final : public SyncObject {
 public:
  // Requires 0 <= initial <= maximum and maximum > 0; throws
  // std::invalid_argument otherwise.
  Semaphore(int initial, int maximum);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // kAcquired (one count taken) or kTimeout. Never kFailed.
  WaitResult Wait(const Deadline& deadline) override;

  // Release(1, nullptr).
  bool Release() override;

  // Adds `count` (> 0). False with last error ERROR_TOO_MANY_POSTS (298) when
  // the result would pass the maximum, ERROR_INVALID_PARAMETER (87) for a
  // count below 1; the count is then unchanged. `previous`, when not null,
  // receives the count before the call, also when it fails.
  bool Release(int count, int* previous);

 private:
  const int maximum_;
  std::mutex state_;
  std::condition_variable available_;
  int count_;
};

}  // namespace platform
