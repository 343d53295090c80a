// The clocks of the service and the engine, behind one small interface so that
// tests can set the time instead of sleeping.
//
// Two clocks, never to be mixed up:
// - the wall clock: the time of day as microseconds since 1970-01-01 00:00:00
//   UTC; it can jump (NTP, an administrator), so it dates things but never
//   measures how long something took;
// - the monotonic clock: milliseconds since an arbitrary start, never going
//   back; it times waits, retries and durations (what Windows' GetTickCount
//   gives, without the 49-day wrap). The C library's clock() is CPU time and
//   is never used for either.
//
// Code asks CurrentClock(); the system clock serves unless a test installed
// another one with SetClock. Thread-safe: the clock may be read from any
// thread, and an installed clock must outlive its installation.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

constexpr int64_t kNanosPerSecond = 1000000000;

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time: microseconds since the Unix epoch, UTC.
  virtual int64_t NowMicros() const = 0;
  // Monotonic milliseconds; only differences between two readings mean anything.
  virtual uint64_t MonotonicMs() const = 0;
  // The same clock in nanoseconds (kNanosPerSecond a second), for timing short
  // runs. A clock that only knows milliseconds gives those, scaled.
  virtual int64_t MonotonicNanos() const { return static_cast<int64_t>(MonotonicMs()) * 1000000; }
  // The monotonic clock in milliseconds from the kernel's coarse clock, for
  // timers of a tenth of a second and more that are asked over and over (a
  // response's flush after every write): the system clock reads
  // CLOCK_MONOTONIC_COARSE, at a fraction of the cost of a precise reading
  // and at most a tick (a few ms) behind it. A clock that does not say
  // otherwise gives MonotonicMs.
  virtual uint64_t CoarseMonotonicMs() const { return MonotonicMs(); }
  // Nanoseconds from the cheapest source that measures elapsed time, for
  // timing what runs over and over (function statistics, the database wait,
  // profiles): the system clock reads the processor's counter where it is
  // invariant (tsc_clock.h), else the monotonic clock. Only differences
  // between two readings mean anything, and only for durations: never for
  // deadlines. A clock that does not say otherwise gives MonotonicNanos.
  virtual int64_t ElapsedNanos() const { return MonotonicNanos(); }

  // Whole seconds since the Unix epoch, UTC (a 64-bit time_t). The system
  // clock reads the kernel's coarse clock here, as time() and the files'
  // times do: read several times per request, it costs a fifth of a precise
  // reading, and a new second may show up a tick (a few ms) after NowMicros
  // has shown it.
  virtual int64_t NowSeconds() const;
};

// CLOCK_REALTIME and CLOCK_MONOTONIC of the machine.
Clock& SystemClock();

// The clock in use: the one installed last, else the system clock.
Clock& CurrentClock();

// Installs `clock` for the whole process; null returns to the system clock.
void SetClock(Clock* clock);

// The wall clock of CurrentClock() in whole seconds, as time() gives them.
time_t Now();

}  // namespace platform
