// A fence pair for state that one thread changes often and others read
// seldom (Dekker's pattern with the cost on the readers' side): the thread
// that changes announces each change with a store, fences with LightFence
// and then looks whether a reader announced itself; a reader announces
// itself with a store, fences with HeavyFence and then looks whether a
// change is in flight. Either the changer sees the reader or the reader
// sees the change, never neither.
//
// Where the kernel offers the expedited private membarrier, LightFence is
// only a compiler barrier and HeavyFence a membarrier system call, which
// runs a full fence on every processor running a thread of the process;
// elsewhere both are full fences.
#pragma once

#include <atomic>

namespace platform {

namespace fence_detail {
// Set once the process is registered for the expedited membarrier; never
// cleared.
extern std::atomic<bool> expedited;
}  // namespace fence_detail

// The frequent side's fence, between its announcing store and its look.
inline void LightFence() {
  if (fence_detail::expedited.load(std::memory_order_relaxed)) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
  } else {
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
}

// The seldom side's fence, between its announcing store and its look.
void HeavyFence();

}  // namespace platform
