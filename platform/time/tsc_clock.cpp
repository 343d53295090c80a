#include "platform/time/tsc_clock.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "platform/time/clock.h"
#include "platform/time/tsc_agreement.h"

namespace platform {
namespace {

// How long the rate is measured at least; long enough that readings of
// the usual cost and jitter (tens of nanoseconds) weigh a few parts in a
// hundred thousand.
constexpr int64_t kCalibrationNanos = 2000000;
// A pair of readings is taken up to this many times, the closest kept: one
// try may be interrupted between its readings.
constexpr int kPairTries = 16;
// A pair this close is close enough; no further try is taken.
constexpr uint64_t kTightPairTicks = 2000;
// The measured span is at least this many times the two pairs' spreads,
// so that where the clock is slow to read, the rate is measured for longer
// instead of less exactly (at most five parts in a hundred thousand).
constexpr uint64_t kSpanPerSpreadTick = 10000;

bool HasWord(std::string_view line, std::string_view word) {
  size_t at = 0;
  while ((at = line.find(word, at)) != std::string_view::npos) {
    const bool starts = at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t' || line[at - 1] == ':';
    const size_t end = at + word.size();
    const bool ends = end == line.size() || line[end] == ' ' || line[end] == '\t' || line[end] == '\n';
    if (starts && ends) return true;
    at = end;
  }
  return false;
}

std::string FileText(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

const TscScale* MeasureScale() {
#if defined(__x86_64__)
  if (!CpuInfoShowsInvariantTsc(FileText("/proc/cpuinfo"))) return nullptr;
  MachineTscReadings readings;
  const std::optional<TscScale> scale = CalibrateTsc(readings);
  if (!scale) return nullptr;
  // A clock source can also be chosen at boot, as a virtual machine's
  // launcher does: that says nothing of the counters, so they are measured.
  const bool kernel_uses_tsc =
      ClocksourceIsTsc(FileText("/sys/devices/system/clocksource/clocksource0/current_clocksource"));
  if (!kernel_uses_tsc && !MachineTscCountersAgree(*scale)) return nullptr;
  return new TscScale(*scale);
#else
  return nullptr;
#endif
}

}  // namespace

TscPair ClosestTscPair(TscReadings& readings) {
  TscPair closest{0, 0, UINT64_MAX};
  for (int attempt = 0; attempt < kPairTries && closest.spread > kTightPairTicks; ++attempt) {
    const uint64_t before = readings.Ticks();
    const int64_t nanos = readings.Nanos();
    const uint64_t after = readings.Ticks();
    const uint64_t spread = after - before;
    if (spread < closest.spread) closest = {before + spread / 2, nanos, spread};
  }
  return closest;
}

uint64_t MachineTscReadings::Ticks() { return ReadTsc(); }

int64_t MachineTscReadings::Nanos() { return SystemClock().MonotonicNanos(); }

std::optional<TscScale> CalibrateTsc(TscReadings& readings) {
  const TscPair first = ClosestTscPair(readings);
  if (first.spread > kLoosestTscPairTicks) return std::nullopt;
  for (;;) {
    const TscPair last = ClosestTscPair(readings);
    if (last.ticks <= first.ticks || last.nanos <= first.nanos || last.spread > kLoosestTscPairTicks) continue;
    const bool long_enough = last.nanos - first.nanos >= kCalibrationNanos &&
                             last.ticks - first.ticks >= kSpanPerSpreadTick * (first.spread + last.spread);
    if (long_enough) return TscScale::Between(first.ticks, first.nanos, last.ticks, last.nanos);
  }
}

bool CpuInfoShowsInvariantTsc(std::string_view cpuinfo) {
  size_t at = 0;
  while (at < cpuinfo.size()) {
    size_t end = cpuinfo.find('\n', at);
    if (end == std::string_view::npos) end = cpuinfo.size();
    const std::string_view line = cpuinfo.substr(at, end - at);
    if (line.substr(0, 5) == "flags") {
      return HasWord(line, "constant_tsc") && HasWord(line, "nonstop_tsc");
    }
    at = end + 1;
  }
  return false;
}

bool ClocksourceIsTsc(std::string_view current_clocksource) {
  while (!current_clocksource.empty() &&
         (current_clocksource.back() == '\n' || current_clocksource.back() == ' ')) {
    current_clocksource.remove_suffix(1);
  }
  return current_clocksource == "tsc";
}

TscScale TscScale::Between(uint64_t first_ticks, int64_t first_nanos, uint64_t last_ticks, int64_t last_nanos) {
  TscScale scale;
  scale.base_ticks = first_ticks;
  scale.base_nanos = first_nanos;
  const unsigned __int128 nanos = static_cast<unsigned __int128>(last_nanos - first_nanos) << 32;
  scale.nanos_per_2e32_ticks = static_cast<uint64_t>(nanos / (last_ticks - first_ticks));
  return scale;
}

const TscScale* MachineTscScale() {
  static const TscScale* const scale = MeasureScale();  // kept: any thread may read it until the end
  return scale;
}

uint64_t ReadTsc() {
#if defined(__x86_64__)
  return __rdtsc();
#else
  return 0;
#endif
}

}  // namespace platform
