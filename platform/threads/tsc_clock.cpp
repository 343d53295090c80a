#include "platform/threads/tsc_clock.h"

#include <time.h>

#include <fstream>
#include <sstream>
#include <string>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace platform {
namespace {

// How long the rate is measured; long enough that the readings' cost and
// jitter (tens of nanoseconds) weigh a few parts in a hundred thousand.
constexpr int64_t kCalibrationNanos = 2000000;
// A pair of readings whose counter readings lie further apart than this
// was interrupted between them, and is taken again.
constexpr uint64_t kTightPairTicks = 2000;

int64_t MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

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

// A reading of the monotonic clock with the counter at its middle.
struct Pair {
  uint64_t ticks;
  int64_t nanos;
};

Pair TightPair() {
  for (;;) {
    const uint64_t before = ReadTsc();
    const int64_t nanos = MonotonicNow();
    const uint64_t after = ReadTsc();
    if (after - before <= kTightPairTicks) return {before + (after - before) / 2, nanos};
  }
}

const TscScale* MeasureScale() {
#if defined(__x86_64__)
  std::ifstream file("/proc/cpuinfo");
  std::ostringstream text;
  text << file.rdbuf();
  if (!CpuInfoShowsInvariantTsc(text.str())) return nullptr;
  const Pair first = TightPair();
  Pair last = first;
  while (last.nanos - first.nanos < kCalibrationNanos) last = TightPair();
  if (last.ticks <= first.ticks) return nullptr;
  return new TscScale(TscScale::Between(first.ticks, first.nanos, last.ticks, last.nanos));
#else
  return nullptr;
#endif
}

}  // namespace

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
