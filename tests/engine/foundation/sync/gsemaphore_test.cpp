/*
 * Tests GSemaphore, whose handle is acquired through GMutex's guard and Acquire and given back by
 * a guard or by Release. It covers running out of counts, the log line of a failed release, and
 * the limit on threads inside at once.
 */
#include "engine/foundation/sync/gsemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/sync/gmutex.h"
#include "tests/engine/foundation/error_log_capture.h"

namespace {

TEST(GSemaphore, AcquiredLikeAMutexUpToItsCount) {
  // The count goes from 2 to 0 with the next two acquisitions. Unlock makes it 1, the temporary
  // guard takes and returns that one, and the final Release restores 2.
  GSemaphore semaphore(2, 2);
  GMutex::GLock first(semaphore.Handle(), 0);
  EXPECT_TRUE(first);
  EXPECT_TRUE(GMutex::Acquire(semaphore.Handle(), 0));
  EXPECT_FALSE(GMutex::GLock(semaphore.Handle(), 0)) << "no count left";
  EXPECT_TRUE(first.Unlock()) << "a guard gives its count back";
  EXPECT_TRUE(GMutex::GLock(semaphore.Handle(), 0));
  EXPECT_TRUE(semaphore.Release());
}

TEST(GSemaphore, ReleaseFailuresAreLoggedWithThePreviousCount) {
  struct Row {
    const char* what;
    bool (*release)(GSemaphore&);
    const char* head;
  };
  // Errcode 298 is the Windows code for a release above the maximum. Without a handle there is no
  // count to read, and the line shows -1.
  const Row rows[] = {
      {"at its maximum", [](GSemaphore& s) { return s.Release(); },
       "GSemaphore::Release failed with errcode 298. Previous count = 2. Callstack is:\n"},
      {"no handle", [](GSemaphore&) { return GSemaphore::Release(nullptr); },
       "GSemaphore::Release failed with errcode 6. Previous count = -1. Callstack is:\n"},
  };
  for (const Row& r : rows) {
    ErrorLogCapture log;
    // Starts full at 2 of 2, so a single release without an acquisition already exceeds the
    // maximum.
    GSemaphore semaphore(2, 2);
    EXPECT_FALSE(r.release(semaphore)) << r.what;
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << r.what;
    EXPECT_EQ(lines[0].substr(0, std::string(r.head).size()), r.head) << r.what;
    EXPECT_NE(lines[0].find("gsemaphore_test"), std::string::npos) << lines[0];
  }
}

TEST(GSemaphore, ReleaseAfterAcquireLogsNothing) {
  ErrorLogCapture log;
  GSemaphore semaphore(1, 1);
  ASSERT_TRUE(GMutex::Acquire(semaphore.Handle(), 0));
  EXPECT_TRUE(GSemaphore::Release(semaphore.Handle()));
  EXPECT_TRUE(log.lines().empty());
}

TEST(GSemaphore, LimitsHowManyRunAtOnce) {
  constexpr int kLimit = 3, kThreads = 8, kRounds = 2000;
  GSemaphore semaphore(kLimit, kLimit);
  // Atomic because up to three threads may be inside together, so the semaphore does not protect
  // it.
  std::atomic<int> inside{0};
  std::atomic<bool> over_limit{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        GMutex::GLock lock(semaphore.Handle(), platform::kInfinite);
        ASSERT_TRUE(lock);
        // Tests the value that this thread's own increment produced, so an excess is seen even if
        // another thread leaves right after.
        if (++inside > kLimit) over_limit = true;
        // Counted down before the guard releases; the other way round, a newly admitted thread
        // could raise the number to 4 without the limit being broken.
        --inside;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(over_limit);
}

}  // namespace
