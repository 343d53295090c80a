#include "engine/funcs/registry/call_clock.h"

#include <time.h>

#include <chrono>
#include <thread>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace {

int64_t MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class MonotonicCallClock : public CallClock {
 public:
  int64_t Ticks() override { return MonotonicNanos(); }
  double NanosPerTick() override { return 1; }
};

#if defined(__x86_64__)
bool HasInvariantTsc() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(0x80000007, &eax, &ebx, &ecx, &edx) && (edx & (1u << 8)) != 0;
}

class TscCallClock : public CallClock {
 public:
  TscCallClock() : start_ticks_(Ticks()), start_nanos_(MonotonicNanos()) {}

  int64_t Ticks() override { return static_cast<int64_t>(__rdtsc()); }

  double NanosPerTick() override {
    // The rate over everything since the start, and over enough time that
    // the two clocks' reading costs do not matter.
    int64_t nanos = MonotonicNanos() - start_nanos_;
    if (nanos < kShortestMeasure) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(kShortestMeasure - nanos));
      nanos = MonotonicNanos() - start_nanos_;
    }
    const int64_t counted = Ticks() - start_ticks_;
    return counted > 0 ? static_cast<double>(nanos) / static_cast<double>(counted) : 0;
  }

 private:
  static constexpr int64_t kShortestMeasure = 10000000;  // 10 ms
  const int64_t start_ticks_;
  const int64_t start_nanos_;
};
#endif

CallClock* MakeMachineClock() {
#if defined(__x86_64__)
  if (HasInvariantTsc()) return new TscCallClock();
#endif
  return new MonotonicCallClock();
}

}  // namespace

CallClock& MachineCallClock() {
  static CallClock* const clock = MakeMachineClock();  // kept: threads may time runs until the process ends
  return *clock;
}
