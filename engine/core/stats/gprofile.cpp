/*
 * Gathers the runs of one profile as sums in ticks and milliseconds, and works out averages and
 * extremes only when they are asked for. AddRun reads the clocks first and then changes all run
 * figures under one hold of the lock, so a reader never sees a run half added. Byte and cache-hit
 * counters stay outside the lock and may move while a reader holds it.
 */
#include "engine/core/stats/gprofile.h"

#include <algorithm>
#include <mutex>

#include "engine/core/stats/thread_times_sampler.h"
#include "platform/time/clock.h"

namespace {

// Multiplies as a double before dividing, which keeps fractions: 2,500,000 ticks give 2.5.
double Milliseconds(int64_t ticks) { return static_cast<double>(ticks) * 1000.0 / platform::kNanosPerSecond; }

}  // namespace

void GProfile::AddRun(int64_t start_ticks, const platform::ThreadTimes& start_times, double db_wait_ms) {
  const int64_t now_ticks = platform::CurrentClock().ElapsedNanos();
  const int64_t elapsed = now_ticks - start_ticks;
  const platform::ThreadTimes now = ThreadTimesSampler::OfThisThread().At(now_ticks);
  // A run that began on carried-forward times may end on a measurement that
  // lies below them: such a run used no time worth telling.
  const double kernel_ms = std::max(0.0, now.kernel_ms - start_times.kernel_ms);
  const double user_ms = std::max(0.0, now.user_ms - start_times.user_ms);
  std::lock_guard<GCriticalSection> guard(lock_);
  total_ticks_ += elapsed;
  kernel_ms_ += kernel_ms;
  user_ms_ += user_ms;
  db_wait_ms_ += db_wait_ms;
  if (elapsed > slowest_ticks_) slowest_ticks_ = elapsed;
  // The field starts at 0, which no elapsed time would undercut, so the first run has to set it
  // whatever its length. The run count must therefore rise only after this test.
  if (runs_ == 0 || elapsed < fastest_ticks_) fastest_ticks_ = elapsed;
  ++runs_;
}

// Database wait, processor times, bytes and cache hits keep their values; only the four figures
// given are replaced.
void GProfile::SetRuns(uint64_t runs, int64_t total_ticks, int64_t fastest_ticks, int64_t slowest_ticks) {
  std::lock_guard<GCriticalSection> guard(lock_);
  runs_ = runs;
  total_ticks_ = total_ticks;
  fastest_ticks_ = fastest_ticks;
  slowest_ticks_ = slowest_ticks;
}

void GProfile::AddBytes(uint64_t generated, uint64_t output) {
  // Relaxed order is enough because no other data is published through these counters.
  bytes_generated_.fetch_add(generated, std::memory_order_relaxed);
  bytes_output_.fetch_add(output, std::memory_order_relaxed);
}

void GProfile::AddCacheHit() { cache_hits_.fetch_add(1, std::memory_order_relaxed); }

void GProfile::SetDetails(const GStr& details) {
  std::lock_guard<GCriticalSection> guard(lock_);
  details_ = details;
}

GStr GProfile::GetDetails() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return details_;
}

uint64_t GProfile::GetRuns() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return runs_;
}

double GProfile::GetCacheHitRatio() {
  const uint64_t requests = GetRequests();
  // 3 hits and 1 run make 4 requests and a ratio of 0.75. The negative answer keeps "no requests"
  // apart from "no hits".
  return requests == 0 ? -1 : static_cast<double>(GetCacheHits()) / static_cast<double>(requests);
}

double GProfile::GetAverageRun() {
  std::lock_guard<GCriticalSection> guard(lock_);
  // The negative kNoRuns tells a profile without runs from one whose runs measured 0. Three runs
  // of 6,000,000 ticks in total average 2 ms.
  return runs_ == 0 ? kNoRuns : Milliseconds(total_ticks_) / static_cast<double>(runs_);
}

double GProfile::GetFastestRun() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return runs_ == 0 ? kNoRuns : Milliseconds(fastest_ticks_);
}

double GProfile::GetSlowestRun() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return runs_ == 0 ? kNoRuns : Milliseconds(slowest_ticks_);
}

double GProfile::GetTotalTime() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return runs_ == 0 ? 0 : Milliseconds(total_ticks_);
}

double GProfile::GetAverageDBWait() {
  std::lock_guard<GCriticalSection> guard(lock_);
  // The sum is already in milliseconds, unlike the tick totals, so it is not converted.
  return runs_ == 0 ? 0 : db_wait_ms_ / static_cast<double>(runs_);
}

double GProfile::GetAverageKernelTime() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return runs_ == 0 ? 0 : kernel_ms_ / static_cast<double>(runs_);
}

double GProfile::GetAverageUserTime() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return runs_ == 0 ? 0 : user_ms_ / static_cast<double>(runs_);
}

std::vector<ProfileFigure> GProfile::GetHash() {
  std::lock_guard<GCriticalSection> guard(lock_);  // taken again by the getters: one consistent reading
  // Read once, so that "requests" equals "cache_hits" plus "generated" even if another thread adds
  // a hit meanwhile. With 5 hits and no run the hash is still filled: 5 requests, 0 generated, and
  // kNoRuns for the three run times.
  const uint64_t hits = GetCacheHits();
  if (runs_ + hits == 0) return {};
  return {
      {"requests", static_cast<double>(runs_ + hits), 0},
      {"cache_hits", static_cast<double>(hits), 0},
      {"generated", static_cast<double>(runs_), 0},
      {"fastest_run", GetFastestRun(), 2},
      {"average_run", GetAverageRun(), 2},
      {"slowest_run", GetSlowestRun(), 2},
      {"average_db_wait", GetAverageDBWait(), 2},
      {"average_kernel_time", GetAverageKernelTime(), 2},
      {"average_user_time", GetAverageUserTime(), 2},
      {"bytes_generated", static_cast<double>(GetBytesGenerated()), 0},
      {"bytes_output", static_cast<double>(GetBytesOutput()), 0},
      {"total_time", GetTotalTime(), 3},
  };
}
