#include "platform/time/deadline.h"

#include <climits>

namespace platform {

// An infinite deadline reads no clock: every untimed lock makes one.
Deadline::Deadline(uint32_t timeout_ms)
    : infinite_(timeout_ms == kInfinite),
      when_(infinite_ ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeout_ms)) {}

bool Deadline::HasPassed() const { return !infinite_ && Clock::now() >= when_; }

int Deadline::PollTimeoutMs() const {
  if (infinite_) return -1;
  auto left = when_ - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace platform
