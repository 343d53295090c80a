// DBWaitTimer: the clock and the pauses of a statement's wait for a call
// that is still executing.
//
// The system timer reads the machine's elapsed-time clock (platform::Clock::
// ElapsedNanos: the processor's counter where it is invariant), spins on it
// and sleeps for real; tests install one that records the pauses and moves a
// fake time instead. Used from any thread.
#pragma once

#include <cstdint>

class DBWaitTimer {
 public:
  virtual ~DBWaitTimer() = default;
  // Elapsed nanoseconds; only differences mean anything.
  virtual int64_t NowNanos() = 0;
  // Keeps the processor busy for `nanos` (a fast call returns without the
  // thread giving up the processor).
  virtual void Spin(int64_t nanos) = 0;
  // Gives up the processor for `milliseconds`; 0 only lets other threads run.
  virtual void Sleep(int milliseconds) = 0;
};

// The installed timer, else the system one.
DBWaitTimer& CurrentDBWaitTimer();
// Installs `timer` (null: back to the system one); it must outlive its use.
void SetDBWaitTimer(DBWaitTimer* timer);
