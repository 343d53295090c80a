/*
 * Checks a counting semaphore's accepted ranges, its bookkeeping across waits and releases, and
 * its limit under contention. Waits with a zero deadline do not block, so a single thread can
 * drain the semaphore to learn its count.
 */
#include "platform/threads/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/base/last_error.h"

namespace {

using platform::Deadline;
using platform::WaitResult;

TEST(Semaphore, RejectsCountsOutOfRange) {
  EXPECT_THROW(platform::Semaphore(0, 0), std::invalid_argument);
  EXPECT_THROW(platform::Semaphore(-1, 3), std::invalid_argument);
  EXPECT_THROW(platform::Semaphore(4, 3), std::invalid_argument);
}

TEST(Semaphore, WaitsTakeCountsUntilNoneIsLeft) {
  platform::Semaphore semaphore(2, 3);
  EXPECT_EQ(semaphore.Wait(Deadline(0)), WaitResult::kAcquired);
  EXPECT_EQ(semaphore.Wait(Deadline(0)), WaitResult::kAcquired);
  EXPECT_EQ(semaphore.Wait(Deadline(0)), WaitResult::kTimeout);
}

TEST(Semaphore, ReleaseNeverPassesTheMaximum) {
  struct Row {
    int initial, count;
    bool ok;
    uint32_t error;  // last error on failure
    int after;       // counts that waits can take afterwards
  };
  // With the maximum of 3, 1+2 just fits, while 2+2 is refused whole: the count stays 2 instead of
  // being topped up to 3.
  const Row rows[] = {
      {0, 1, true, 0, 1},
      {1, 2, true, 0, 3},
      {3, 1, false, platform::kErrorTooManyPosts, 3},
      {2, 2, false, platform::kErrorTooManyPosts, 2},
      {1, 0, false, platform::kErrorInvalidParameter, 1},
  };
  for (const Row& r : rows) {
    platform::Semaphore semaphore(r.initial, 3);
    // No count is negative, so a leftover -7 would show that a release, even a refused one, did
    // not report the previous count.
    int previous = -7;
    platform::SetLastError(0);
    EXPECT_EQ(semaphore.Release(r.count, &previous), r.ok) << r.initial << "+" << r.count;
    EXPECT_EQ(previous, r.initial);
    if (!r.ok) {
      EXPECT_EQ(platform::GetLastError(), r.error);
    }
    int taken = 0;
    while (semaphore.Wait(Deadline(0)) == WaitResult::kAcquired) ++taken;
    EXPECT_EQ(taken, r.after) << r.initial << "+" << r.count;
  }
}

TEST(Semaphore, NeverLetsMoreThanItsCountInAtOnce) {
  constexpr int kLimit = 3, kThreads = 8, kRounds = 2000;
  platform::Semaphore semaphore(kLimit, kLimit);
  std::atomic<int> inside{0}, most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(semaphore.Wait(Deadline(platform::kInfinite)), WaitResult::kAcquired);
        int now = ++inside;
        int seen = most.load();
        // A failed exchange reloads seen, so the loop ends once the stored peak is at least now
        // and never lowers it.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Must come before the release: otherwise a thread let in by it could be counted as a
        // fourth.
        --inside;
        ASSERT_TRUE(semaphore.Release());
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(most.load(), kLimit);
  int previous = 0;
  EXPECT_FALSE(semaphore.Release(1, &previous));
  EXPECT_EQ(previous, kLimit) << "every count came back";
}

}  // namespace
