#include "platform/threads/mutex.h"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/last_error.h"
#include "tests/platform/threads/sync_test_threads.h"

namespace {

using platform::Deadline;
using platform::WaitResult;

WaitResult WaitFromOtherThread(platform::Mutex& mutex, uint32_t timeout_ms) {
  WaitResult result = WaitResult::kFailed;
  std::thread([&] {
    result = mutex.Wait(Deadline(timeout_ms));
    if (result != WaitResult::kTimeout) mutex.Release();
  }).join();
  return result;
}

TEST(Mutex, OwnerTakesItAgainAndFreesItAfterAsManyReleases) {
  platform::Mutex mutex;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(mutex.Wait(Deadline(0)), WaitResult::kAcquired);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(mutex.Release());
    EXPECT_EQ(WaitFromOtherThread(mutex, 0), WaitResult::kTimeout) << "still held after release " << i + 1;
  }
  ASSERT_TRUE(mutex.Release());
  EXPECT_EQ(WaitFromOtherThread(mutex, 0), WaitResult::kAcquired);
}

TEST(Mutex, ReleaseByAnotherThreadFailsWithNotOwner) {
  platform::Mutex mutex;
  ASSERT_EQ(mutex.Wait(Deadline(0)), WaitResult::kAcquired);
  std::thread([&] {
    platform::SetLastError(0);
    EXPECT_FALSE(mutex.Release());
    EXPECT_EQ(platform::GetLastError(), platform::kErrorNotOwner);
  }).join();
  EXPECT_EQ(WaitFromOtherThread(mutex, 0), WaitResult::kTimeout);
  EXPECT_TRUE(mutex.Release());
  EXPECT_FALSE(mutex.Release()) << "released more often than taken";
}

TEST(Mutex, TimedOutWaitReturnsNoEarlierThanItsLimit) {
  platform::Mutex mutex;
  HoldingThread holder([&] { mutex.Wait(Deadline(platform::kInfinite)); }, [&] { mutex.Release(); });
  WaitResult result = WaitResult::kFailed;
  auto took = TimeOf([&] { result = mutex.Wait(Deadline(50)); });
  EXPECT_EQ(result, WaitResult::kTimeout);
  EXPECT_GE(took.count(), 50);
}

TEST(Mutex, OwnerThreadEndingWhileHoldingAbandonsIt) {
  platform::Mutex mutex;
  std::thread([&] {
    ASSERT_EQ(mutex.Wait(Deadline(0)), WaitResult::kAcquired);
    ASSERT_EQ(mutex.Wait(Deadline(0)), WaitResult::kAcquired);  // ends with depth 2
  }).join();
  EXPECT_EQ(mutex.Wait(Deadline(0)), WaitResult::kAbandoned);
  EXPECT_TRUE(mutex.Release());
  EXPECT_FALSE(mutex.Release()) << "the dead owner's depth must not carry over";
  EXPECT_EQ(mutex.Wait(Deadline(0)), WaitResult::kAcquired) << "abandonment is reported once";
  EXPECT_TRUE(mutex.Release());
}

// The thread's list of what it holds stays right whatever the order of the
// releases: only what is still held at its end is abandoned.
TEST(Mutex, AThreadEndingAbandonsExactlyWhatItStillHolds) {
  platform::Mutex mutexes[5];
  std::thread([&] {
    for (platform::Mutex& mutex : mutexes) ASSERT_EQ(mutex.Wait(Deadline(0)), WaitResult::kAcquired);
    EXPECT_TRUE(mutexes[2].Release());  // from the middle
    EXPECT_TRUE(mutexes[4].Release());  // the newest
    EXPECT_TRUE(mutexes[0].Release());  // the oldest
  }).join();
  const WaitResult expected[] = {WaitResult::kAcquired, WaitResult::kAbandoned, WaitResult::kAcquired,
                                 WaitResult::kAbandoned, WaitResult::kAcquired};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(mutexes[i].Wait(Deadline(0)), expected[i]) << "mutex " << i;
    EXPECT_TRUE(mutexes[i].Release());
  }
}

// TryWait answers as a wait with no time: the owner again, another thread
// not, an abandoned mutex once as such.
TEST(Mutex, TryWaitTakesOnlyWhatNeedsNoWaiting) {
  platform::Mutex mutex;
  ASSERT_EQ(mutex.TryWait(), WaitResult::kAcquired);
  ASSERT_EQ(mutex.TryWait(), WaitResult::kAcquired);
  WaitResult other = WaitResult::kFailed;
  std::thread([&] { other = mutex.TryWait(); }).join();
  EXPECT_EQ(other, WaitResult::kTimeout);
  ASSERT_TRUE(mutex.Release());
  ASSERT_TRUE(mutex.Release());
  std::thread([&] { ASSERT_EQ(mutex.TryWait(), WaitResult::kAcquired); }).join();
  EXPECT_EQ(mutex.TryWait(), WaitResult::kAbandoned);
  EXPECT_TRUE(mutex.Release());
  EXPECT_FALSE(mutex.Release());
}

TEST(Mutex, WaiterGetsAMutexAbandonedDuringItsWait) {
  platform::Mutex mutex;
  std::latch taken{1}, go{1};
  std::thread owner([&] {
    mutex.Wait(Deadline(0));
    taken.count_down();
    go.wait();
  });
  taken.wait();
  WaitResult result = WaitResult::kFailed;
  std::thread waiter([&] {
    result = mutex.Wait(Deadline(platform::kInfinite));
    if (result != WaitResult::kTimeout) mutex.Release();
  });
  go.count_down();
  owner.join();
  waiter.join();
  EXPECT_EQ(result, WaitResult::kAbandoned);
}

// The thread's thread-local objects are destroyed before its held mutexes
// are abandoned: one that releases a mutex then gives it back as usual, and
// one that takes a mutex then leaves it abandoned like any other.
TEST(Mutex, ThreadLocalDestructorsReleaseAsUsualAndWhatTheyTakeIsAbandoned) {
  static platform::Mutex released, taken;
  struct AtThreadEnd {
    ~AtThreadEnd() {
      released.Release();
      taken.Wait(Deadline(0));
    }
  };
  std::thread([] {
    thread_local AtThreadEnd at_end;
    (void)at_end;
    ASSERT_EQ(released.Wait(Deadline(0)), WaitResult::kAcquired);
  }).join();
  EXPECT_EQ(released.Wait(Deadline(0)), WaitResult::kAcquired);
  EXPECT_TRUE(released.Release());
  EXPECT_EQ(taken.Wait(Deadline(0)), WaitResult::kAbandoned);
  EXPECT_TRUE(taken.Release());
}

TEST(Mutex, ExcludesUnderContention) {
  platform::Mutex mutex;
  long counter = 0;  // unguarded but for the mutex: the sanitizer checks it
  constexpr int kThreads = 8, kRounds = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(mutex.Wait(Deadline(platform::kInfinite)), WaitResult::kAcquired);
        ++counter;
        mutex.Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(Mutex, MayBeDestroyedWhileTheCallerHoldsIt) {
  // The thread's end must not touch the destroyed mutex (the sanitizers see it).
  std::thread([] {
    auto mutex = std::make_unique<platform::Mutex>();
    ASSERT_EQ(mutex->Wait(Deadline(0)), WaitResult::kAcquired);
    platform::Mutex other;
    ASSERT_EQ(other.Wait(Deadline(0)), WaitResult::kAcquired);
    mutex.reset();
    other.Release();
  }).join();
}

}  // namespace
