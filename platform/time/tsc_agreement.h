// Whether the processors' time-stamp counters agree, measured: on each
// processor the process can run on, a counter reading scaled into
// nanoseconds is set against a reading of the clock the scale was measured
// against, and the differences must all lie within a tenth of a
// microsecond of each other. This is the check the kernel makes at boot
// before it keeps time by the counter; where its clock source was named at
// boot instead (a virtual machine's launcher naming the hypervisor's
// clock), it is the only word on the counters there is.
#pragma once

#include <cstdint>

#include "platform/time/tsc_clock.h"

namespace platform {

// How far apart the counters may be, in nanoseconds, beyond what the
// readings' own spread leaves open.
constexpr int64_t kMostTscSkewNanos = 100;

// The processors a measuring thread visits.
class TscProcessors {
 public:
  virtual ~TscProcessors() = default;
  // How many processors the machine has; they are numbered from 0.
  virtual int Count() = 0;
  // Moves the calling thread onto `processor`; false where it may not run
  // there (offline, or outside the process's processor set).
  virtual bool MoveTo(int processor) = 0;
};

// Whether the counters of every processor the thread could be moved to
// agree with each other through `scale` (at least one must be reached, and
// a processor whose readings never come close enough together to measure
// fails the check).
bool TscCountersAgree(const TscScale& scale, TscReadings& readings, TscProcessors& processors);

// The same for the machine, measured from a thread of its own so that the
// caller's processors are left as they were; false where no such thread
// can be started.
bool MachineTscCountersAgree(const TscScale& scale);

}  // namespace platform
