/*
 * Puts a thread to sleep on an atomic word and wakes one sleeper, through the raw futex system
 * call.
 */
#include "platform/threads/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform {
namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the kernel reads the atomic as a plain 32-bit word");

uint32_t* Address(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

}  // namespace

bool FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const Deadline& deadline) {
  // FUTEX_WAIT_BITSET takes an absolute time on CLOCK_MONOTONIC, the clock
  // of Deadline: one budget however often the sleep is interrupted.
  timespec until{};
  // A null timeout sleeps without limit.
  const timespec* timeout = nullptr;
  if (!deadline.IsInfinite()) {
    const auto since_epoch = deadline.When().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    until.tv_sec = static_cast<time_t>(seconds.count());
    // Only the part below a second: 5.25 s since the epoch gives tv_sec 5 and tv_nsec 250000000.
    until.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
    timeout = &until;
  }
  // The kernel compares the word and queues the thread as one step, so a change followed by a wake
  // cannot slip in between.
  const long result = syscall(SYS_futex, Address(word), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, expected, timeout,
                              nullptr, FUTEX_BITSET_MATCH_ANY);
  if (result == -1 && errno == ETIMEDOUT) return false;
  // A wake that arrives as the deadline passes also gives false, so false does not prove that the
  // word is unchanged.
  return !deadline.HasPassed();
}

void FutexWakeOne(std::atomic<uint32_t>& word) {
  // The private flag must match the one in FutexWait, or the wake would look in another queue.
  syscall(SYS_futex, Address(word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0);
}

}  // namespace platform
