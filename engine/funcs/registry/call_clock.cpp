/*
 * Supplies one process-wide clock, built on first use, whose ticks already are nanoseconds, hence
 * the factor of 1.
 */
#include "engine/funcs/registry/call_clock.h"

#include "platform/time/clock.h"

namespace {

class ElapsedCallClock final : public CallClock {
 public:
  int64_t Ticks() override { return platform::CurrentClock().ElapsedNanos(); }
  double NanosPerTick() override { return 1; }
};

}  // namespace

CallClock& MachineCallClock() {
  static ElapsedCallClock clock;
  return clock;
}
