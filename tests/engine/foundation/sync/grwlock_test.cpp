#include "engine/foundation/sync/grwlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "tests/platform/threads/sync_test_threads.h"

namespace {

using platform::kInfinite;
using ReadLock = GRWLock::GReadLock;
using WriteLock = GRWLock::GWriteLock;

// Holds one side of `lock` on a thread of its own until Finish or its end.
template <typename Guard>
class Holder {
 public:
  explicit Holder(GRWLock& lock, uint32_t timeout_ms = kInfinite)
      : thread_([&lock, timeout_ms, this] { guard_.emplace(lock, timeout_ms); }, [this] { guard_.reset(); }) {}
  void Finish() { thread_.Finish(); }

 private:
  std::optional<Guard> guard_;
  HoldingThread thread_;
};

template <typename Guard>
bool TakeFromOtherThread(GRWLock& lock, uint32_t timeout_ms) {
  return OnOtherThread([&] { return Guard(lock, timeout_ms).IsLocked(); });
}

// The lock is free: a writer gets in at once.
bool IsFree(GRWLock& lock) { return TakeFromOtherThread<WriteLock>(lock, 0); }

TEST(GRWLock, ReadersShareAndAWriterWaitsUntilBothAreGone) {
  GRWLock lock;
  std::atomic<int> readers_inside{0};
  std::optional<ReadLock> first, second;
  first.emplace(lock, 0);
  second.emplace(lock, 0);
  ASSERT_TRUE(*first && *second);
  readers_inside = 2;
  EXPECT_FALSE(TakeFromOtherThread<WriteLock>(lock, 30));

  bool writer_saw_no_reader = false;
  std::thread writer([&] {
    WriteLock guard(lock, kInfinite);
    writer_saw_no_reader = guard && readers_inside == 0;
  });
  --readers_inside;
  first.reset();
  --readers_inside;
  second.reset();
  writer.join();
  EXPECT_TRUE(writer_saw_no_reader);
}

TEST(GRWLock, ReaderTimesOutOnAWriterAndLeavesTheCountAsItWas) {
  GRWLock lock;
  {
    Holder<WriteLock> writer(lock);
    bool locked = true;
    auto took = TimeOf([&] { locked = ReadLock(lock, 50).IsLocked(); });
    EXPECT_FALSE(locked);
    EXPECT_GE(took.count(), 50);
  }
  EXPECT_TRUE(IsFree(lock)) << "no reader left behind";
  EXPECT_TRUE(TakeFromOtherThread<ReadLock>(lock, 0));
}

// Two readers time out on a writer (one as the first reader, one behind it);
// afterwards neither a reader nor a second writer may get in while the writer
// still holds the lock.
TEST(GRWLock, TimedOutReadersDoNotOpenTheLockUnderAWriter) {
  GRWLock lock;
  Holder<WriteLock> writer(lock);
  std::thread r1([&] { EXPECT_FALSE(ReadLock(lock, 40)); });
  std::thread r2([&] { EXPECT_FALSE(ReadLock(lock, 60)); });
  r1.join();
  r2.join();
  EXPECT_FALSE(TakeFromOtherThread<ReadLock>(lock, 0));
  EXPECT_FALSE(TakeFromOtherThread<WriteLock>(lock, 0));
  writer.Finish();
  EXPECT_TRUE(IsFree(lock));
}

// A writer waits behind another writer; readers time out meanwhile; the
// waiting writer then gets the lock for itself alone.
TEST(GRWLock, ReadersTimingOutWhileAWriterWaitsLeaveItExclusive) {
  GRWLock lock;
  std::optional<Holder<WriteLock>> first(std::in_place, lock);
  std::atomic<bool> second_has_it{false};
  std::latch checked{1};
  std::thread second([&] {
    WriteLock guard(lock, kInfinite);
    second_has_it = guard.IsLocked();
    checked.wait();
  });
  while (lock.WaitingWriters() == 0) std::this_thread::yield();
  std::thread r1([&] { EXPECT_FALSE(ReadLock(lock, 30)); });
  std::thread r2([&] { EXPECT_FALSE(ReadLock(lock, 50)); });
  r1.join();
  r2.join();
  first.reset();
  while (!second_has_it) std::this_thread::yield();
  EXPECT_FALSE(TakeFromOtherThread<ReadLock>(lock, 0));
  EXPECT_FALSE(TakeFromOtherThread<WriteLock>(lock, 0));
  checked.count_down();
  second.join();
  EXPECT_TRUE(IsFree(lock));
}

TEST(GRWLock, NewReadersGetInWhileReadersHoldItAndAWriterWaits) {
  GRWLock lock;
  std::optional<ReadLock> first(std::in_place, lock, 0);
  ASSERT_TRUE(*first);
  std::atomic<bool> writer_has_it{false};
  std::thread writer([&] { writer_has_it = WriteLock(lock, kInfinite).IsLocked(); });
  // Only a writer already waiting makes the case.
  while (lock.WaitingWriters() == 0) std::this_thread::yield();
  EXPECT_TRUE(TakeFromOtherThread<ReadLock>(lock, 0));
  first.reset();
  writer.join();
  EXPECT_TRUE(writer_has_it);
}

TEST(GRWLock, IsNotReentrantForWriting) {
  GRWLock lock;
  {
    ReadLock read(lock, 0);
    ASSERT_TRUE(read);
    EXPECT_TRUE(ReadLock(lock, 0)) << "a second read lock gets in like any reader";
    auto took = TimeOf([&] { EXPECT_FALSE(WriteLock(lock, 30)); });
    EXPECT_GE(took.count(), 30);
  }
  {
    WriteLock write(lock, 0);
    ASSERT_TRUE(write);
    EXPECT_FALSE(WriteLock(lock, 0));
    EXPECT_FALSE(ReadLock(lock, 0));
  }
  EXPECT_TRUE(IsFree(lock));
}

TEST(GRWLock, KeepsReadersAndWritersApartUnderContention) {
  GRWLock lock;
  long value = 0;  // written only under the write lock: the sanitizer checks it
  std::atomic<int> readers{0}, writers{0};
  std::atomic<bool> broken{false};
  constexpr int kThreads = 8, kRounds = 4000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if ((i + t) % 4 == 0) {
          WriteLock guard(lock, kInfinite);
          if (++writers != 1 || readers != 0) broken = true;
          ++value;
          --writers;
        } else {
          ReadLock guard(lock, kInfinite);
          ++readers;
          if (writers != 0) broken = true;
          if (value < 0) broken = true;
          --readers;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(broken);
  EXPECT_EQ(value, long{kThreads} * kRounds / 4);
}

}  // namespace
