// A reader/writer lock: any number of readers at once, or one writer.
// - Readers are preferred: while readers hold the lock, new readers get in
//   even when a writer is waiting (a writer waits until no reader is left).
// - Each guard waits with one time limit in milliseconds (platform::kInfinite
//   for none) and holds nothing when it ran out; a wait that timed out leaves
//   the lock exactly as it was.
// - Not re-entrant: a thread holding the read side that asks for the write
//   side, or holding the write side that asks for either, waits for itself
//   until its limit ends (a second read lock gets in, as any reader's would).
//
// Thread-safe. The lock must outlive its guards.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/time/deadline.h"

class GRWLock {
 private:
  bool LockShared(const platform::Deadline& deadline);
  void UnlockShared();
  bool LockExclusive(const platform::Deadline& deadline);
  void UnlockExclusive();

  // Holds one side of the lock for its scope, or nothing after a timeout.
  template <bool (GRWLock::*Take)(const platform::Deadline&), void (GRWLock::*Give)()>
  class Guard {
   public:
    Guard(GRWLock& lock, uint32_t timeout_ms)
        : lock_((lock.*Take)(platform::Deadline(timeout_ms)) ? &lock : nullptr) {}
    ~Guard() {
      if (lock_) (lock_->*Give)();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    bool IsLocked() const noexcept { return lock_ != nullptr; }
    explicit operator bool() const noexcept { return IsLocked(); }

   private:
    GRWLock* lock_;
  };

 public:
  GRWLock() = default;
  GRWLock(const GRWLock&) = delete;
  GRWLock& operator=(const GRWLock&) = delete;

  // GReadLock(lock, timeout_ms) and GWriteLock(lock, timeout_ms).
  using GReadLock = Guard<&GRWLock::LockShared, &GRWLock::UnlockShared>;
  using GWriteLock = Guard<&GRWLock::LockExclusive, &GRWLock::UnlockExclusive>;

  // How many writers wait for the lock now (a restart waiting behind
  // requests shows here).
  int WaitingWriters();

 private:
  // Waits until `ready` holds or the deadline passes; false on timeout.
  template <typename Ready>
  bool WaitUntil(std::unique_lock<std::mutex>& lock, const platform::Deadline& deadline, Ready ready);

  std::mutex state_;
  std::condition_variable changed_;
  int readers_ = 0;          // readers holding the lock
  bool writer_ = false;      // a writer holds the lock
  int waiting_writers_ = 0;  // writers inside LockExclusive's wait
};
