/*
 * Serves a thread's processor times from a kept measurement plus a linear estimate. At decides
 * between estimating and asking the platform reader; Measure replaces the kept times and derives
 * the rates the next estimates use.
 */
#include "engine/core/stats/thread_times_sampler.h"

platform::ThreadTimes ThreadTimesSampler::At(int64_t now_nanos) {
  const uint64_t generation = platform::ThreadTimesReaderGeneration();
  const int64_t age = now_nanos - measured_nanos_;
  // With the default interval an age of 999999 ns is still estimated and 1000000 ns is measured.
  if (!has_measurement_ || generation != generation_ || age < 0 || age >= interval_nanos_) {
    Measure(now_nanos, generation);
    return measured_times_;
  }
  const double nanos = static_cast<double>(age);
  return {measured_times_.kernel_ms + kernel_ms_per_nano_ * nanos, measured_times_.user_ms + user_ms_per_nano_ * nanos};
}

void ThreadTimesSampler::Measure(int64_t now_nanos, uint64_t generation) {
  const platform::ThreadTimes now = platform::CurrentThreadTimes();
  const int64_t stretch = now_nanos - measured_nanos_;
  // The rate needs a measured stretch of this reader and clock behind it.
  if (has_measurement_ && generation == generation_ && stretch > 0) {
    // Both rates need the old measurement, so they are computed before the fields below are
    // overwritten.
    kernel_ms_per_nano_ = (now.kernel_ms - measured_times_.kernel_ms) / static_cast<double>(stretch);
    user_ms_per_nano_ = (now.user_ms - measured_times_.user_ms) / static_cast<double>(stretch);
  } else {
    // Zero rates hold the times flat until the next measurement.
    kernel_ms_per_nano_ = 0;
    user_ms_per_nano_ = 0;
  }
  has_measurement_ = true;
  generation_ = generation;
  measured_nanos_ = now_nanos;
  measured_times_ = now;
}

ThreadTimesSampler& ThreadTimesSampler::OfThisThread() {
  thread_local ThreadTimesSampler sampler;
  return sampler;
}
