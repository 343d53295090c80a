// A process-private mutex with the behaviour the engine's locks rely on:
// - its owner thread may take it again; it is free once released as often as
//   it was taken;
// - only the owner may release it;
// - when the owner thread ends while holding it, the mutex is abandoned: the
//   next thread to take it gets it, told so by WaitResult::kAbandoned, so one
//   dead thread does not hang every other.
//
// Built on a standard mutex and condition variable (not a pthread robust
// mutex) so that every wait is timed on the monotonic clock and the thread
// sanitizer sees each hand-over. The thread-exit bookkeeping covers threads
// that return or call pthread_exit; the owner's death is noticed when the
// thread's thread-local objects are destroyed.
//
// Thread-safe. The mutex must not be destroyed while another thread holds it;
// destroying it while the calling thread holds it is allowed.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/threads/sync_object.h"

namespace platform {

class Mutex final : public SyncObject {
 public:
  Mutex() = default;
  ~Mutex() override;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // kAcquired (also at once when the caller owns it already), kAbandoned,
  // or kTimeout. Never kFailed.
  WaitResult Wait(const Deadline& deadline) override;
  WaitResult TryWait() override;

  // False with last error ERROR_NOT_OWNER (288) when the caller does not own it.
  bool Release() override;

  // Called for each mutex a thread still holds when it ends.
  void Abandon(std::thread::id dead_owner);

 private:
  // Takes the mutex for the caller when it is free; `state_` held.
  WaitResult TakeFree(std::thread::id self);

  std::mutex state_;
  std::condition_variable released_;
  std::thread::id owner_;  // default id: free
  int depth_ = 0;          // times the owner has taken it
  bool abandoned_ = false; // the last owner ended without releasing it
};

}  // namespace platform
