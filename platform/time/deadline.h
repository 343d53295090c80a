// The end of a timed wait, fixed once on the monotonic clock when the wait
// begins, so that a wait made of several steps (a retry after a signal, a
// second object to wait for) spends one budget in all, and a change of the
// time of day neither shortens nor stretches it.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// A timeout of this many milliseconds never ends (Windows' INFINITE).
inline constexpr uint32_t kInfinite = 0xFFFFFFFF;

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

  // `timeout_ms` from now; kInfinite gives a deadline that never passes.
  explicit Deadline(uint32_t timeout_ms);

  bool IsInfinite() const noexcept { return infinite_; }
  // The instant the wait ends; the far future when infinite.
  Clock::time_point When() const noexcept { return when_; }
  bool HasPassed() const;
  // The rest of the budget as a poll() timeout: -1 when infinite, else the
  // milliseconds left rounded up (so a wait never ends before the deadline),
  // 0 once it has passed.
  int PollTimeoutMs() const;

 private:
  bool infinite_;
  Clock::time_point when_;
};

}  // namespace platform
