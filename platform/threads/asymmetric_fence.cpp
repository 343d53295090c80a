#include "platform/threads/asymmetric_fence.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace fence_detail {

namespace {

bool RegisterExpedited() {
  const long offered = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
  if (offered < 0 || (offered & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
  return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

}  // namespace

std::atomic<bool> expedited{false};

// Registered while the program loads, before any thread could use the
// fences; until then (and where it fails) both sides fence fully.
[[maybe_unused]] const bool registered = [] {
  const bool done = RegisterExpedited();
  if (done) expedited.store(true, std::memory_order_relaxed);
  return done;
}();

}  // namespace fence_detail

void HeavyFence() {
  // The light side fenced fully whenever it did not yet see the flag, so a
  // reader seeing it may rely on the membarrier alone.
  if (fence_detail::expedited.load(std::memory_order_relaxed) &&
      syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) {
    return;
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

}  // namespace platform
