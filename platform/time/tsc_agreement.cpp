#include "platform/time/tsc_agreement.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>

namespace platform {
namespace {

class MachineProcessors final : public TscProcessors {
 public:
  // A fixed-size processor set names no more than CPU_SETSIZE of them.
  int Count() override { return static_cast<int>(std::clamp(sysconf(_SC_NPROCESSORS_CONF), 1L, long{CPU_SETSIZE})); }
  bool MoveTo(int processor) override {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    // Returns once the thread runs on it.
    return sched_setaffinity(0, sizeof set, &set) == 0;
  }
};

}  // namespace

bool TscCountersAgree(const TscScale& scale, TscReadings& readings, TscProcessors& processors) {
  // Each processor's difference is known up to half its pair's spread: the
  // counters agree when the highest lower bound is close to the lowest
  // upper bound.
  int64_t highest_low = INT64_MIN;
  int64_t lowest_high = INT64_MAX;
  bool reached = false;
  const int count = processors.Count();
  for (int processor = 0; processor < count; ++processor) {
    if (!processors.MoveTo(processor)) continue;
    const TscPair pair = ClosestTscPair(readings);
    if (pair.spread > kLoosestTscPairTicks) return false;
    const int64_t difference = scale.Nanos(pair.ticks) - pair.nanos;
    const int64_t leeway = scale.SpanNanos(pair.spread / 2 + 1);
    highest_low = std::max(highest_low, difference - leeway);
    lowest_high = std::min(lowest_high, difference + leeway);
    reached = true;
  }
  return reached && highest_low - lowest_high <= kMostTscSkewNanos;
}

bool MachineTscCountersAgree(const TscScale& scale) {
  bool agree = false;
  try {
    std::thread measuring([&] {
      MachineTscReadings readings;
      MachineProcessors processors;
      agree = TscCountersAgree(scale, readings, processors);
    });
    measuring.join();
  } catch (const std::system_error&) {
    return false;
  }
  return agree;
}

}  // namespace platform
