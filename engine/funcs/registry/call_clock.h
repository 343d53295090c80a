// CallClock: what times each run of a function. A run takes nanoseconds, so
// the machine's reads the cheap elapsed-time source of the platform's clock
// (platform::Clock::ElapsedNanos: the processor's counter where it is
// invariant, else the monotonic clock); either measures elapsed time, never
// processor time.
//
// Thread-safe; tests hand a registry a clock of their own.
#pragma once

#include <cstdint>

class CallClock {
 public:
  virtual ~CallClock() = default;
  // A reading; only differences between two of them mean anything.
  virtual int64_t Ticks() = 0;
  // The nanoseconds of one tick.
  virtual double NanosPerTick() = 0;
};

// The machine's: CurrentClock()'s elapsed nanoseconds, one a tick.
CallClock& MachineCallClock();
