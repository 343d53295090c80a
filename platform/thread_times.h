// The processor time the calling thread has used (what Windows reports as a
// thread's kernel and user times), for the run statistics.
#pragma once

namespace platform {

struct ThreadTimes {
  double kernel_ms = 0;  // in the kernel on the thread's behalf
  double user_ms = 0;    // in the program itself
};

// The calling thread's times so far; both 0 when the system cannot say.
ThreadTimes CurrentThreadTimes() noexcept;

}  // namespace platform
