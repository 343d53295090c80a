/*
 * Tests that GCriticalSection lets its owner enter repeatedly, keeps other threads out until the
 * last leave, and works with std::lock_guard. A helper probes the section from a second thread,
 * since the owner itself would always get in.
 */
#include "engine/foundation/sync/gcriticalsection.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "tests/platform/threads/sync_test_threads.h"

namespace {

bool TryFromOtherThread(GCriticalSection& section, uint32_t timeout_ms) {
  return OnOtherThread([&] {
    bool entered = section.TryLockFor(timeout_ms);
    // Leaves on the thread that entered, so a successful probe gives the section back.
    if (entered) section.unlock();
    return entered;
  });
}

TEST(GCriticalSection, OwnerReentersAndOthersWaitUntilItLeavesAsOftenAsItEntered) {
  GCriticalSection section;
  std::lock_guard<GCriticalSection> outer(section);
  {
    std::lock_guard<GCriticalSection> inner(section);
    // The third level. After this unlock and the end of `inner`, `outer` alone still keeps other
    // threads out.
    EXPECT_TRUE(section.try_lock());
    section.unlock();
  }
  EXPECT_FALSE(TryFromOtherThread(section, 0));
  auto took = TimeOf([&] { EXPECT_FALSE(TryFromOtherThread(section, 30)); });
  EXPECT_GE(took.count(), 30);
}

TEST(GCriticalSection, FreeAgainOnceLeft) {
  GCriticalSection section;
  { std::lock_guard<GCriticalSection> guard(section); }
  EXPECT_TRUE(TryFromOtherThread(section, 0));
  section.unlock();  // not inside: changes nothing
  EXPECT_TRUE(TryFromOtherThread(section, 0));
}

TEST(GCriticalSection, ExcludesUnderContention) {
  GCriticalSection section;
  // Deliberately not atomic: two threads inside at once could lose increments and miss the
  // expected 8 * 5000 = 40000.
  long counter = 0;
  constexpr int kThreads = 8, kRounds = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard<GCriticalSection> guard(section);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

}  // namespace
