// The processor time a thread has used (what Windows reports as a
// thread's kernel and user times), for the run statistics.
#pragma once

#include <cstdint>

namespace platform {

struct ThreadTimes {
  double kernel_ms = 0;  // in the kernel on the thread's behalf
  double user_ms = 0;    // in the program itself
};

// The calling thread's times so far; both 0 when the system cannot say.
// From the reader installed with SetThreadTimesReader, when there is one.
ThreadTimes CurrentThreadTimes() noexcept;

// Where CurrentThreadTimes reads, for the whole process: a test installs
// times it sets instead of the processor's (null: the system again). An
// installed reader must outlive its installation.
using ThreadTimesReader = ThreadTimes (*)();
void SetThreadTimesReader(ThreadTimesReader reader) noexcept;
// Changes with every SetThreadTimesReader, so that whoever keeps readings
// knows they came from a reader no longer in use.
uint64_t ThreadTimesReaderGeneration() noexcept;

// The times so far of the process's thread `thread_id` (a kernel thread id,
// as CurrentThreadId gives it), read from /proc/self/task/<id>/stat in clock
// ticks; both 0 when it is not a thread of this process (any more).
ThreadTimes ThreadTimesOf(unsigned long thread_id) noexcept;

}  // namespace platform
