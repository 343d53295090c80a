#include "platform/time/clock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/time/tsc_clock.h"

namespace platform {
namespace {

class SystemClockImpl final : public Clock {
 public:
  int64_t NowMicros() const override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  }
  int64_t NowSeconds() const override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec);
  }
  uint64_t MonotonicMs() const override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  }
  uint64_t CoarseMonotonicMs() const override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  }
  int64_t MonotonicNanos() const override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
  }
  int64_t ElapsedNanos() const override {
    static const TscScale* const counter = MachineTscScale();
    if (!counter) return MonotonicNanos();
    // Counters that agree may still be some tens of nanoseconds apart: a
    // thread moved to another processor never sees its own time go back.
    thread_local int64_t latest = INT64_MIN;
    latest = std::max(latest, counter->Nanos(ReadTsc()));
    return latest;
  }
};

std::atomic<Clock*> installed_clock{nullptr};

}  // namespace

int64_t Clock::NowSeconds() const {
  int64_t us = NowMicros();
  // Floor, so that an instant before the epoch belongs to the second it lies in.
  return us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
}

Clock& SystemClock() {
  static SystemClockImpl clock;
  return clock;
}

Clock& CurrentClock() {
  Clock* clock = installed_clock.load(std::memory_order_acquire);
  return clock ? *clock : SystemClock();
}

void SetClock(Clock* clock) { installed_clock.store(clock, std::memory_order_release); }

time_t Now() { return static_cast<time_t>(CurrentClock().NowSeconds()); }

}  // namespace platform
