#include "engine/foundation/sync/grwlock.h"

// All state lives under one mutex, and a waiter changes it only once it has
// the lock, so a timed-out wait leaves nothing behind. Waiters are notified
// with the state mutex held: the woken may destroy the lock right after.

template <typename Ready>
bool GRWLock::WaitUntil(std::unique_lock<std::mutex>& lock, const platform::Deadline& deadline, Ready ready) {
  if (deadline.IsInfinite()) {
    changed_.wait(lock, ready);
    return true;
  }
  return changed_.wait_until(lock, deadline.When(), ready);
}

bool GRWLock::LockShared(const platform::Deadline& deadline) {
  std::unique_lock<std::mutex> lock(state_);
  if (!WaitUntil(lock, deadline, [this] { return !writer_; })) return false;
  ++readers_;
  return true;
}

void GRWLock::UnlockShared() {
  std::lock_guard<std::mutex> lock(state_);
  if (--readers_ == 0) changed_.notify_all();
}

bool GRWLock::LockExclusive(const platform::Deadline& deadline) {
  std::unique_lock<std::mutex> lock(state_);
  ++waiting_writers_;
  const bool got = WaitUntil(lock, deadline, [this] { return !writer_ && readers_ == 0; });
  --waiting_writers_;
  if (got) writer_ = true;
  return got;
}

int GRWLock::WaitingWriters() {
  std::lock_guard<std::mutex> lock(state_);
  return waiting_writers_;
}

void GRWLock::UnlockExclusive() {
  std::lock_guard<std::mutex> lock(state_);
  writer_ = false;
  changed_.notify_all();
}
