/*
 * Tests GMutex through its scoped guard and its bare Acquire, then the mutex that GSync gives to a
 * derived object. Both ways of waiting take a handle and a timeout and answer with true or false.
 * A captured error log shows which outcomes are reported: invalid handles are, while timeouts and
 * abandoned mutexes are not. Contenders run on other threads because the owner may re-enter.
 */
#include "engine/foundation/sync/gmutex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/sync/gsync.h"
#include "tests/engine/foundation/error_log_capture.h"
#include "tests/platform/threads/sync_test_threads.h"

namespace {

using platform::kInfinite;

// `value` has no protection of its own; callers have to hold the inherited mutex.
struct Guarded : GSync {
  long value = 0;
};

bool LockFromOtherThread(platform::SyncObject* handle, uint32_t timeout_ms) {
  // The guard is a temporary that dies at the end of the expression, so a successful probe also
  // releases, on the thread that acquired.
  return OnOtherThread([&] { return GMutex::GLock(handle, timeout_ms).IsLocked(); });
}

TEST(GMutexGLock, ZeroTimeoutTakesAFreeMutexAndGivesUpAtOnceOnAHeldOne) {
  ErrorLogCapture log;
  GMutex mutex;
  {
    GMutex::GLock lock(mutex.Handle(), 0);
    EXPECT_TRUE(lock);
    EXPECT_FALSE(LockFromOtherThread(mutex.Handle(), 0));
  }
  EXPECT_TRUE(LockFromOtherThread(mutex.Handle(), 0)) << "the guard released it";
  EXPECT_TRUE(log.lines().empty());
}

TEST(GMutexGLock, TimeoutGivesAnEmptyGuardAfterTheLimitAndLogsNothing) {
  ErrorLogCapture log;
  GMutex mutex;
  // Acquire returns no guard, so the second callback has to release by hand.
  HoldingThread holder([&] { GMutex::Acquire(mutex.Handle(), kInfinite); },
                       [&] { mutex.Handle()->Release(); });
  bool locked = true;
  auto took = TimeOf([&] { locked = GMutex::GLock(mutex.Handle(), 50).IsLocked(); });
  EXPECT_FALSE(locked);
  EXPECT_GE(took.count(), 50);
  EXPECT_FALSE(GMutex::Acquire(mutex.Handle(), 0));
  EXPECT_TRUE(log.lines().empty());
}

TEST(GMutexGLock, FailedWaitsLogTheirLineWithTheCallStack) {
  struct Row {
    const char* operation;
    bool (*wait)();
  };
  const Row rows[] = {
      {"GMutex::GLock::GLock", [] { return GMutex::GLock(nullptr, 100).IsLocked(); }},
      {"GMutex::Acquire", [] { return GMutex::Acquire(nullptr, 100); }},
  };
  for (const Row& r : rows) {
    // A new capture for each row, so the count of one line covers that row's wait alone.
    ErrorLogCapture log;
    EXPECT_FALSE(r.wait()) << r.operation;
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << r.operation;
    // Only the head is compared, since the call stack after it varies. Errcode 6 is the Windows
    // code for an invalid handle, here the null one.
    std::string head = std::string(r.operation) + " failed with errcode 6. Callstack is:\n";
    EXPECT_EQ(lines[0].substr(0, head.size()), head);
    EXPECT_NE(lines[0].find("gmutex_test"), std::string::npos) << "the stack names the caller: " << lines[0];
  }
}

TEST(GMutexGLock, UnlockReleasesOnceAndReportsWhetherItDid) {
  GMutex mutex;
  GMutex::GLock lock(mutex.Handle(), 0);
  ASSERT_TRUE(lock);
  EXPECT_TRUE(lock.Unlock());
  EXPECT_FALSE(lock);
  EXPECT_FALSE(lock.Unlock()) << "nothing held any more";
  EXPECT_TRUE(LockFromOtherThread(mutex.Handle(), 0));
  GMutex::GLock empty(nullptr, 0);
  EXPECT_FALSE(empty.Unlock());
}

TEST(GSync, OwnerReentersAndOthersWaitUntilTheOutermostGuardIsGone) {
  Guarded object;
  {
    GMutex::GLock outer(object.GetMutex(), 0);
    ASSERT_TRUE(outer);
    {
      GMutex::GLock middle(object.GetMutex(), 0);
      GMutex::GLock inner(object.GetMutex(), 0);
      // Three levels are held here. Leaving the block drops two, and the outer one must still keep
      // other threads out.
      EXPECT_TRUE(middle && inner);
    }
    EXPECT_FALSE(LockFromOtherThread(object.GetMutex(), 0)) << "still held by the outer guard";
  }
  EXPECT_TRUE(LockFromOtherThread(object.GetMutex(), 0));
}

// A thread that ends while it owns the mutex abandons it. The next waiter gets it as a normal
// acquisition, without a log line, and after its release the mutex is free as usual.
TEST(GSync, AbandonedMutexCountsAsAcquired) {
  ErrorLogCapture log;
  Guarded object;
  std::thread([&] { ASSERT_TRUE(GMutex::Acquire(object.GetMutex(), 0)); }).join();  // never released
  {
    GMutex::GLock lock(object.GetMutex(), 0);
    EXPECT_TRUE(lock);
  }
  EXPECT_TRUE(LockFromOtherThread(object.GetMutex(), 0));
  std::thread([&] { ASSERT_TRUE(GMutex::Acquire(object.GetMutex(), 0)); }).join();
  // The same takeover through Acquire, which needs the explicit Release on the next line.
  EXPECT_TRUE(GMutex::Acquire(object.GetMutex(), 0));
  EXPECT_TRUE(object.GetMutex()->Release());
  EXPECT_TRUE(log.lines().empty());
}

TEST(GSync, GuardsExcludeEachOtherUnderContention) {
  Guarded object;
  constexpr int kThreads = 8, kRounds = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        GMutex::GLock lock(object.GetMutex(), kInfinite);
        // A failed ASSERT ends only this thread's rounds, which would also leave the total below
        // 40000.
        ASSERT_TRUE(lock);
        ++object.value;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(object.value, long{kThreads} * kRounds);
}

}  // namespace
