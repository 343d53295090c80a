#include "platform/threads/thread_times.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "platform/threads/thread_id.h"

namespace {

// The kernel's largest task id; no task has a greater one.
long PidMax() {
  std::ifstream limit("/proc/sys/kernel/pid_max");
  long pid_max = 0;
  limit >> pid_max;
  return pid_max;
}

// Work the optimiser cannot drop, long enough for the tick of the accounting.
void Spin(platform::ThreadTimes start) {
  volatile unsigned sink = 0;
  while (platform::CurrentThreadTimes().user_ms - start.user_ms < 5) {
    for (int i = 0; i < 100000; ++i) sink = sink + i;
  }
}

TEST(ThreadTimes, UserTimeGrowsWithWorkOfThisThreadOnly) {
  const platform::ThreadTimes start = platform::CurrentThreadTimes();
  Spin(start);
  const platform::ThreadTimes after = platform::CurrentThreadTimes();
  EXPECT_GE(after.user_ms - start.user_ms, 5);
  EXPECT_GE(after.kernel_ms, start.kernel_ms);

  // A new thread starts from nothing, whatever this one has used.
  platform::ThreadTimes fresh;
  std::thread([&] { fresh = platform::CurrentThreadTimes(); }).join();
  EXPECT_LT(fresh.user_ms, after.user_ms);
}

platform::ThreadTimes Fixed() { return {1.5, 2.5}; }

TEST(ThreadTimes, AnInstalledReaderAnswersUntilItIsTakenAway) {
  platform::SetThreadTimesReader(&Fixed);
  const platform::ThreadTimes fixed = platform::CurrentThreadTimes();
  platform::SetThreadTimesReader(nullptr);
  EXPECT_EQ(fixed.kernel_ms, 1.5);
  EXPECT_EQ(fixed.user_ms, 2.5);
  const platform::ThreadTimes start = platform::CurrentThreadTimes();
  Spin(start);
  EXPECT_GE(platform::CurrentThreadTimes().user_ms - start.user_ms, 5) << "the system's again";
}

TEST(ThreadTimes, AnotherThreadsTimesAreReadFromItsTaskStat) {
  std::promise<unsigned long> busy;
  std::promise<void> read;
  std::thread worker([&] {
    while (platform::CurrentThreadTimes().user_ms < 30) Spin(platform::CurrentThreadTimes());
    busy.set_value(platform::CurrentThreadId());
    read.get_future().wait();
  });
  const unsigned long worker_id = busy.get_future().get();
  const platform::ThreadTimes worker_times = platform::ThreadTimesOf(worker_id);
  read.set_value();
  worker.join();
  // The task's stat counts in clock ticks (10 ms); the worker spun at least 30 ms.
  EXPECT_GE(worker_times.user_ms, 20);

  // An id that is no task of this process reads as nothing. (A thread just
  // joined is no such id: the kernel may keep its task a moment longer.)
  for (const unsigned long gone : {0ul, static_cast<unsigned long>(PidMax()) + 1}) {
    const platform::ThreadTimes times = platform::ThreadTimesOf(gone);
    EXPECT_EQ(times.user_ms, 0) << gone;
    EXPECT_EQ(times.kernel_ms, 0) << gone;
  }
}

}  // namespace
