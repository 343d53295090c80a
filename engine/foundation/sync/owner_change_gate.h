// OwnerChangeGate: state that one thread, its owner, changes often and other
// threads look at seldom, under a lock the gate does not hold itself. The
// owner changes without the lock while no other thread looks: it announces
// the change and then looks for others; another thread, holding the lock,
// announces itself and then waits for a change in flight to end. The fences
// between (asymmetric_fence.h) put the cost on the other threads' side, so
// that either the owner sees them and takes the lock, or they see its change
// and wait for it.
//
// The owner:
//   if (gate.TryBeginFreeChange()) { change; gate.EndFreeChange(); }
//   else { take the lock; change; }
// Another thread: take the lock; Announce; look or change; Withdraw; let go
// of the lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/time/deadline.h"

class OwnerChangeGate {
 public:
  // The owner, before a change: true when no other thread has announced
  // itself, and the change may go without the lock (EndFreeChange must
  // follow); false when one has, and the owner must take the lock.
  bool TryBeginFreeChange();
  void EndFreeChange() { changing_.store(false, std::memory_order_release); }

  // Another thread, holding the lock: announces itself, and waits until a
  // change the owner has in flight ends. False, and not announced, when the
  // deadline passed first.
  bool Announce(const platform::Deadline& deadline = platform::Deadline(platform::kInfinite));
  // Ends an announcement.
  void Withdraw() { lookers_.fetch_sub(1, std::memory_order_release); }

 private:
  std::atomic<bool> changing_{false};
  std::atomic<int32_t> lookers_{0};
};
