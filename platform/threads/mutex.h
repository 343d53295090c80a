// A process-private mutex with the behaviour the engine's locks rely on:
// - its owner thread may take it again; it is free once released as often as
//   it was taken;
// - only the owner may release it;
// - when the owner thread ends while holding it, the mutex is abandoned: the
//   next thread to take it gets it, told so by WaitResult::kAbandoned, so one
//   dead thread does not hang every other.
//
// A free mutex is taken with one atomic exchange and given back with another;
// only a thread that finds it taken spins briefly and then sleeps on the
// word (futex), timed on the monotonic clock. The hand-over is an
// acquire/release pair on that word, which the thread sanitizer sees. The
// thread-exit bookkeeping covers threads that return or call pthread_exit;
// the owner's death is noticed once the thread's thread-local objects are
// destroyed (what they release then is released as usual).
//
// Thread-safe. The mutex must not be destroyed while another thread holds it;
// destroying it while the calling thread holds it is allowed.
#pragma once

#include <atomic>
#include <cstdint>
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
  // States of `word_`.
  static constexpr uint32_t kFree = 0;
  static constexpr uint32_t kTaken = 1;
  static constexpr uint32_t kTakenWithSleepers = 2;  // a thread may sleep on it

  // Gets `word_` before the deadline, spinning a little first; false on timeout.
  bool TakeWordBefore(const Deadline& deadline);
  // Makes the caller the owner once `word_` is its.
  WaitResult BecomeOwner(std::thread::id self);
  // Frees `word_` and wakes one sleeper if there may be one.
  void FreeWord();
  // The calling thread's list of the mutexes it holds: add this one, take
  // it out.
  void NoteHeld();
  void ForgetHeld();
  // What the thread-exit key runs: abandons the ending thread's held
  // mutexes.
  static void AbandonHeld(void* unused);

  std::atomic<uint32_t> word_{kFree};
  // Written only by the thread that holds `word_`; read by others only to
  // see that they are not the owner.
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;           // times the owner has taken it; the owner's only
  bool abandoned_ = false;  // the last owner ended without releasing it
  Mutex* next_held_ = nullptr;  // the owner's next older held mutex; the owner's only
};

}  // namespace platform
