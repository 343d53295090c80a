// ThreadTimesSampler: the processor times of one thread for run timers that
// may time runs of a few microseconds (procedure calls, function calls).
//
// Reading a thread's kernel and user times is a system call, dearer than a
// whole procedure call. So the times are measured at most once per interval
// of the elapsed-time clock (platform::Clock::ElapsedNanos); between two
// measurements they are carried forward at the rate the thread showed over
// the last measured stretch (processor milliseconds per elapsed nanosecond,
// kernel and user apart). Invariant: a reading at least an interval after
// the last measurement is a measurement, so a run as long as the interval or
// longer ends on measured times, and the sum over many short runs is their
// elapsed time at the thread's own processor share, split as the kernel
// splits it.
//
// Measurements come from platform::CurrentThreadTimes; installing another
// reader there (SetThreadTimesReader) drops what was kept. One per thread,
// never shared.
#pragma once

#include <cstdint>

#include "platform/threads/thread_times.h"

class ThreadTimesSampler {
 public:
  static constexpr int64_t kDefaultIntervalNanos = 1000000;  // 1 ms

  explicit ThreadTimesSampler(int64_t interval_nanos = kDefaultIntervalNanos) : interval_nanos_(interval_nanos) {}

  // The thread's times at `now_nanos` of the elapsed-time clock: measured when
  // nothing is kept, the kept measurement is an interval old or more, lies
  // ahead of `now_nanos` (another clock was installed) or came from another
  // reader; otherwise carried forward from the kept measurement.
  platform::ThreadTimes At(int64_t now_nanos);

  // The calling thread's own sampler.
  static ThreadTimesSampler& OfThisThread();

 private:
  void Measure(int64_t now_nanos, uint64_t generation);

  const int64_t interval_nanos_;
  bool has_measurement_ = false;
  uint64_t generation_ = 0;
  int64_t measured_nanos_ = 0;
  platform::ThreadTimes measured_times_;
  double kernel_ms_per_nano_ = 0;
  double user_ms_per_nano_ = 0;
};
