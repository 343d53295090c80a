// CallClock: what times each run of a function. A run takes nanoseconds, so
// the reading must cost far less than the monotonic clock's system call or
// the processor times: where the processor's time-stamp counter runs at a
// constant rate whatever the core's speed and sleep state (an invariant
// TSC), a reading is that counter, converted into nanoseconds by the rate
// it showed against the monotonic clock since the clock was made; elsewhere
// it is the monotonic clock itself, read through the vDSO. Either measures
// elapsed time, never processor time.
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

// The machine's (see above); made on first use and kept for the process.
CallClock& MachineCallClock();
