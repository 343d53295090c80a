// GProfile: the run statistics every profiled thing of the engine carries
// (the application, cached objects, procedures, script functions).
//
// A run is timed by a GProfileTimer. Times are kept in counter ticks
// (nanoseconds of the elapsed-time clock) and shown in milliseconds. "Requests"
// are runs plus cache hits (answers the client's cache served, "304 Not
// Modified"). Counters are 64-bit: the application's own profile counts every
// request and byte of years of service.
//
// Any thread may add a run while others read: runs, times, database wait and
// details are guarded by the profile's lock; cache hits and byte counts are
// atomic and read without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/foundation/text/gstr.h"
#include "platform/threads/thread_times.h"

// One named number of the statistics hash, with the decimals it is shown with.
struct ProfileFigure {
  const char* name;
  double value;
  int decimals;
};

class GProfile {
 public:
  // The value of the run-time getters for a profile without runs.
  static constexpr double kNoRuns = -0.000001;

  GProfile() = default;
  GProfile(const GProfile&) = delete;
  GProfile& operator=(const GProfile&) = delete;

  // Adds one run that began at `start_ticks` on the calling thread, when the
  // thread's processor times were `start_times` (as the thread's
  // ThreadTimesSampler gave them: measured, or carried forward for a run
  // shorter than its interval), with `db_wait_ms` of database wait.
  void AddRun(int64_t start_ticks, const platform::ThreadTimes& start_times, double db_wait_ms = 0);
  // Replaces the run count and times with totals kept elsewhere (a registry
  // that counts runs per thread); ticks as AddRun keeps them.
  void SetRuns(uint64_t runs, int64_t total_ticks, int64_t fastest_ticks, int64_t slowest_ticks);
  void AddBytes(uint64_t generated, uint64_t output);
  void AddCacheHit();
  // The last fine-grained profile report of the owner.
  void SetDetails(const GStr& details);
  GStr GetDetails();

  uint64_t GetRuns();
  uint64_t GetCacheHits() const { return cache_hits_.load(std::memory_order_relaxed); }
  uint64_t GetRequests() { return GetRuns() + GetCacheHits(); }
  uint64_t GetBytesGenerated() const { return bytes_generated_.load(std::memory_order_relaxed); }
  uint64_t GetBytesOutput() const { return bytes_output_.load(std::memory_order_relaxed); }

  // Cache hits / requests; -1 without requests.
  double GetCacheHitRatio();
  // Milliseconds; kNoRuns without runs.
  double GetAverageRun();
  double GetFastestRun();
  double GetSlowestRun();
  // Milliseconds; 0 without runs.
  double GetTotalTime();
  // Milliseconds per run; 0 without runs.
  double GetAverageDBWait();
  double GetAverageKernelTime();
  double GetAverageUserTime();

  // The statistics hash handed to scripts, in this order: "requests",
  // "cache_hits", "generated" (runs), "fastest_run", "average_run",
  // "slowest_run", "average_db_wait", "average_kernel_time",
  // "average_user_time", "bytes_generated", "bytes_output", "total_time";
  // empty (no hash) without requests.
  std::vector<ProfileFigure> GetHash();

 private:
  GCriticalSection lock_;
  uint64_t runs_ = 0;
  int64_t total_ticks_ = 0;
  int64_t fastest_ticks_ = 0;
  int64_t slowest_ticks_ = 0;
  double db_wait_ms_ = 0;
  double kernel_ms_ = 0;
  double user_ms_ = 0;
  GStr details_;
  std::atomic<uint64_t> cache_hits_{0};
  std::atomic<uint64_t> bytes_generated_{0};
  std::atomic<uint64_t> bytes_output_{0};
};
