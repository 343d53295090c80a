/*
 * Checks how a thread finds its own object: first through its slot, then through a map keyed by
 * thread id. The kernel may give an ended thread's id to a new one, so an entry under the right id
 * is not enough; its owner must still be alive. Objects of ended threads stay until CollectThreads
 * removes them. The tests clear or renew slots and move map entries to bring each of these cases
 * about.
 */
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "platform/threads/thread_id.h"
#include "tests/engine/core/global/global_test_fixture.h"

namespace {

using ThreadMapTest = GlobalTest;

TEST_F(ThreadMapTest, EightThreadsGetEightObjectsFoundAgainThroughTheMap) {
  constexpr int kThreads = 8;
  std::vector<GThread*> objects(kThreads);
  // One latch tells the main thread that every object is made; the other keeps the threads alive
  // until it has counted them.
  std::latch all_made(kThreads), checked(1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      GThread* first = global_.GetThread(true);
      EXPECT_EQ(global_.GetThread(true), first);
      EXPECT_EQ(first->GetThreadId(), platform::CurrentThreadId());
      // With the slot empty, the next lookup can succeed only through the map.
      global_.ClearThreadSlot();
      EXPECT_EQ(global_.GetThread(false), first);
      objects[i] = first;
      all_made.count_down();
      checked.wait();  // every thread lives until all are counted
    });
  }
  all_made.wait();
  // Eight different pointers: no two threads share an object.
  EXPECT_EQ(std::set<GThread*>(objects.begin(), objects.end()).size(), size_t{kThreads});
  EXPECT_EQ(global_.GetThreadCount(), size_t{kThreads});
  EXPECT_EQ(global_.threads_made, kThreads);
  checked.count_down();
  for (std::thread& thread : threads) thread.join();
}

TEST_F(ThreadMapTest, WithoutCreateANewThreadGetsNothingAndNothingIsMade) {
  std::thread([&] { EXPECT_EQ(global_.GetThread(false), nullptr); }).join();
  EXPECT_EQ(global_.GetThreadCount(), 0u);
  EXPECT_EQ(global_.threads_made, 0);
}

TEST_F(ThreadMapTest, TheObjectOfAnEndedThreadIsCollected) {
  GThread* ended = nullptr;
  std::thread([&] { ended = global_.GetThread(true); }).join();
  // The pointer is still good because nothing has been collected yet; after CollectThreads it must
  // not be used.
  EXPECT_FALSE(ended->IsAlive());
  global_.GetThread(true);  // the calling thread lives on
  ASSERT_EQ(global_.GetThreadCount(), 2u);
  global_.CollectThreads();
  EXPECT_EQ(global_.GetThreadCount(), 1u);
  EXPECT_EQ(global_.GetThread(false)->GetThreadId(), platform::CurrentThreadId());
}

TEST_F(ThreadMapTest, AThreadGivenAnEndedThreadsIdNeverGetsItsObject) {
  // Two threads that end, whose ids the kernel then gives to new threads.
  GThread* ended[2] = {};
  unsigned long ended_ids[2] = {};
  for (int i = 0; i < 2; ++i) {
    std::thread([&, i] {
      ended[i] = global_.GetThread(true);
      ended_ids[i] = platform::CurrentThreadId();
    }).join();
  }
  std::thread([&] {
    // Now the map holds, under this thread's own id, the object of a thread that has ended.
    GGlobalTestAccess::MoveEntry(global_, ended_ids[0], platform::CurrentThreadId());
    EXPECT_EQ(global_.GetThread(false), nullptr);
  }).join();
  std::thread([&] {
    GGlobalTestAccess::MoveEntry(global_, ended_ids[1], platform::CurrentThreadId());
    GThread* own = global_.GetThread(true);
    // The comparison means something only because the old object is put aside, not deleted at
    // once; otherwise the new one could get the same address.
    EXPECT_NE(own, ended[1]);
    EXPECT_TRUE(own->IsAlive());
    EXPECT_EQ(own->GetThreadId(), platform::CurrentThreadId());
  }).join();
  // Only the last thread's own object is left in the map; both stale entries are out of it.
  EXPECT_EQ(global_.GetThreadCount(), 1u);
  // The ended threads' objects (put aside) and the last thread's go.
  global_.CollectThreads();
  EXPECT_EQ(global_.GetThreadCount(), 0u);
}

TEST_F(ThreadMapTest, RenewedSlotsAreNotTrusted) {
  GThread* own = global_.GetThread(true);
  // The slot was filled by the call above. If it were still used, the lookup below would find the
  // object although its map entry is gone.
  global_.RenewThreadSlots();
  GThread* taken = GGlobalTestAccess::TakeEntry(global_, platform::CurrentThreadId());
  EXPECT_EQ(taken, own);
  EXPECT_EQ(global_.GetThread(false), nullptr);
  // Taken out of the map, the object is no longer collected with the others, so the test deletes
  // it.
  delete taken;
}

TEST_F(ThreadMapTest, TwoRequestsOnOneThreadUseOneObjectAndTheSlotIsClearedAfterEach) {
  TestHost host("/a.zml");
  std::vector<GThread*> seen;
  global_.on_main = [&](FakeThreadRequest&) {
    // Asks without create: the object must already be there when the handler runs.
    seen.push_back(global_.GetThread(false));
    return HSE_STATUS_SUCCESS;
  };
  global_.ProcessRequest(host.ecb());
  global_.ProcessRequest(host.ecb());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(global_.threads_made, 1);
  // The slot was cleared: without the map entry the thread is not found.
  GThread* taken = GGlobalTestAccess::TakeEntry(global_, platform::CurrentThreadId());
  EXPECT_EQ(global_.GetThread(false), nullptr);
  delete taken;
}

}  // namespace
