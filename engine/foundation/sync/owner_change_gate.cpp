/*
 * Each side writes its own atomic, passes its fence and then reads the other side's atomic, so at
 * least one of them notices the other.
 */
#include "engine/foundation/sync/owner_change_gate.h"

#include <thread>

#include "platform/threads/asymmetric_fence.h"

bool OwnerChangeGate::TryBeginFreeChange() {
  changing_.store(true, std::memory_order_relaxed);
  platform::LightFence();
  if (lookers_.load(std::memory_order_acquire) == 0) return true;
  changing_.store(false, std::memory_order_release);
  return false;
}

bool OwnerChangeGate::Announce(const platform::Deadline& deadline) {
  // Counted before the wait, so the owner's later attempts back off instead of prolonging it.
  lookers_.fetch_add(1, std::memory_order_relaxed);
  platform::HeavyFence();
  while (changing_.load(std::memory_order_acquire)) {
    if (deadline.HasPassed()) {
      Withdraw();
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}
