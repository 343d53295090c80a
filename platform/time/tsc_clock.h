// The processor's time-stamp counter as a clock of elapsed nanoseconds: a
// reading costs a few nanoseconds, against a few tens for the monotonic
// clock through the vDSO (more on a virtual machine whose kernel clock is
// not the counter), which matters where every call or statement is timed.
//
// Used only where the counter runs at one rate whatever the core's speed
// and sleep state (/proc/cpuinfo lists both "constant_tsc" and
// "nonstop_tsc") and where the processors' counters agree, which the flags
// do not say: a thread moved between processors would see time jump. The
// kernel keeping its own time by the counter vouches for that; elsewhere it
// is measured (tsc_agreement.h). Its rate is measured against
// CLOCK_MONOTONIC once, when the machine's clock is first asked for (a
// short busy wait of about two milliseconds, longer where the monotonic
// clock is slow to read; where it is very slow, the counter is not used);
// from then on a reading is the counter scaled by that rate.
// It measures durations: it may stray from the monotonic clock by a few
// parts in a hundred thousand, so it never times deadlines or waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Whether the first "flags" line of a /proc/cpuinfo text lists both
// "constant_tsc" and "nonstop_tsc".
bool CpuInfoShowsInvariantTsc(std::string_view cpuinfo);

// Whether the text of the kernel's current_clocksource file names "tsc".
bool ClocksourceIsTsc(std::string_view current_clocksource);

// Counter readings scaled into nanoseconds: `base_nanos` at `base_ticks`,
// `nanos_per_2e32_ticks` nanoseconds for every 2^32 ticks.
struct TscScale {
  uint64_t base_ticks = 0;
  int64_t base_nanos = 0;
  uint64_t nanos_per_2e32_ticks = 0;

  int64_t Nanos(uint64_t ticks) const { return base_nanos + SpanNanos(ticks - base_ticks); }
  // How many nanoseconds `ticks` counts take.
  int64_t SpanNanos(uint64_t ticks) const {
    return static_cast<int64_t>((static_cast<unsigned __int128>(ticks) * nanos_per_2e32_ticks) >> 32);
  }
  // The scale of two simultaneous readings of the counter and of a clock
  // in nanoseconds, taken apart.
  static TscScale Between(uint64_t first_ticks, int64_t first_nanos, uint64_t last_ticks, int64_t last_nanos);
};

// What a calibration reads: the counter, and the clock it is measured
// against, in nanoseconds.
class TscReadings {
 public:
  virtual ~TscReadings() = default;
  virtual uint64_t Ticks() = 0;
  virtual int64_t Nanos() = 0;
};

// The machine's counter and CLOCK_MONOTONIC.
class MachineTscReadings final : public TscReadings {
 public:
  uint64_t Ticks() override;
  int64_t Nanos() override;
};

// A clock reading with the counter at its middle, and how far the counter
// moved across it.
struct TscPair {
  uint64_t ticks;
  int64_t nanos;
  uint64_t spread;
};

// Where no pair of readings comes closer than this (a clock read costing
// microseconds: a slow clock source, or a program run under an
// instrumenting tool), the counter is not measured against the clock.
constexpr uint64_t kLoosestTscPairTicks = 20000;

// The closest of a few pairs of readings (one may be interrupted).
TscPair ClosestTscPair(TscReadings& readings);

// The counter's scale measured against the clock of `readings`, from pairs
// of clock readings taken between two counter readings (the closest of a
// few tries); none when no pair comes close enough together to measure it.
std::optional<TscScale> CalibrateTsc(TscReadings& readings);

// The machine's counter scale, measured on first use; null where the
// counter is not invariant, the processors' counters are not known to
// agree, or it is not an x86-64 one.
const TscScale* MachineTscScale();

// The counter now; 0 where there is none.
uint64_t ReadTsc();

}  // namespace platform
