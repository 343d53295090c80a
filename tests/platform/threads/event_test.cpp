#include "platform/threads/event.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>

namespace {

using platform::Deadline;
using platform::Event;
using platform::WaitResult;

bool IsReadable(const Event& event) {
  pollfd fd{event.fd(), POLLIN, 0};
  return ::poll(&fd, 1, 0) == 1;
}

TEST(Event, ManualResetStaysSetUntilReset) {
  auto event = Event::Create(Event::ResetMode::kManual, false);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Wait(Deadline(0)), WaitResult::kTimeout);
  EXPECT_FALSE(IsReadable(*event));
  ASSERT_TRUE(event->Set());
  ASSERT_TRUE(event->Set());
  EXPECT_EQ(event->Wait(Deadline(0)), WaitResult::kAcquired);
  EXPECT_EQ(event->Wait(Deadline(0)), WaitResult::kAcquired);
  EXPECT_TRUE(IsReadable(*event));
  ASSERT_TRUE(event->Reset());
  ASSERT_TRUE(event->Reset()) << "resetting a reset event is harmless";
  EXPECT_EQ(event->Wait(Deadline(0)), WaitResult::kTimeout);
}

TEST(Event, AutoResetReleasesOneWaitPerSet) {
  auto event = Event::Create(Event::ResetMode::kAuto, true);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Wait(Deadline(0)), WaitResult::kAcquired);
  EXPECT_EQ(event->Wait(Deadline(0)), WaitResult::kTimeout);
  ASSERT_TRUE(event->Set());
  ASSERT_TRUE(event->Set());  // setting a set event changes nothing
  EXPECT_TRUE(IsReadable(*event));
  EXPECT_EQ(event->Wait(Deadline(0)), WaitResult::kAcquired);
  EXPECT_EQ(event->Wait(Deadline(0)), WaitResult::kTimeout);
  EXPECT_FALSE(IsReadable(*event));
}

TEST(Event, SetFromAnotherThreadEndsAWait) {
  for (auto mode : {Event::ResetMode::kManual, Event::ResetMode::kAuto}) {
    auto event = Event::Create(mode, false);
    ASSERT_TRUE(event);
    WaitResult result = WaitResult::kFailed;
    std::thread waiter([&] { result = event->Wait(Deadline(platform::kInfinite)); });
    ASSERT_TRUE(event->Set());
    waiter.join();
    EXPECT_EQ(result, WaitResult::kAcquired);
  }
}

TEST(Event, TwoAutoResetWaitersShareOneSetEach) {
  auto event = Event::Create(Event::ResetMode::kAuto, false);
  ASSERT_TRUE(event);
  std::atomic<WaitResult> first{WaitResult::kFailed}, second{WaitResult::kFailed};
  std::thread a([&] { first = event->Wait(Deadline(platform::kInfinite)); });
  std::thread b([&] { second = event->Wait(Deadline(platform::kInfinite)); });
  ASSERT_TRUE(event->Set());
  // Whichever took the first set, the other needs a second one.
  while (first != WaitResult::kAcquired && second != WaitResult::kAcquired) std::this_thread::yield();
  ASSERT_TRUE(event->Set());
  a.join();
  b.join();
  EXPECT_EQ(event->Wait(Deadline(0)), WaitResult::kTimeout);
}

// An event must never look set while it is not, or every later set would be
// skipped. Each round is one set and one take (by waiting in even rounds, by
// trying in odd ones) before the next set: a take that leaves the event
// looking set strands the waiter in the next round. A take that lowers the
// flag before reading strands it only in a rare interleaving, whose ordering
// the thread sanitizer's build checks on this test.
TEST(Event, EverySetAfterATakeIsTakenAgain) {
  constexpr int kRounds = 400;
  auto event = Event::Create(Event::ResetMode::kAuto, false);
  ASSERT_TRUE(event);
  std::atomic<int> taken_rounds{0};
  std::atomic<bool> stuck{false};
  std::thread waiter([&] {
    for (int round = 1; round <= kRounds; ++round) {
      WaitResult taken = WaitResult::kTimeout;
      if (round % 2 == 0) {
        taken = event->Wait(Deadline(10000));
      } else {
        const Deadline limit(10000);
        while (taken == WaitResult::kTimeout && !limit.HasPassed()) taken = event->Wait(Deadline(0));
      }
      if (taken != WaitResult::kAcquired) {
        stuck = true;
        return;
      }
      taken_rounds.store(round);
    }
  });
  bool set_failed = false;
  for (int round = 1; round <= kRounds && !stuck && !set_failed; ++round) {
    set_failed = !event->Set();
    while (!set_failed && taken_rounds.load() < round && !stuck) std::this_thread::yield();
  }
  waiter.join();  // after a failed set, at its wait's limit
  ASSERT_FALSE(set_failed);
  EXPECT_FALSE(stuck) << "the set of round " << taken_rounds.load() + 1 << " was lost";
  EXPECT_EQ(event->Wait(Deadline(0)), WaitResult::kTimeout) << "every set was taken once";
}

TEST(Event, ResetThenSetSetsAgain) {
  for (auto mode : {Event::ResetMode::kManual, Event::ResetMode::kAuto}) {
    auto event = Event::Create(mode, true);
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->Reset());
    EXPECT_FALSE(IsReadable(*event));
    ASSERT_TRUE(event->Set());
    EXPECT_TRUE(IsReadable(*event)) << "a set after a reset must reach the descriptor";
    EXPECT_EQ(event->Wait(Deadline(0)), WaitResult::kAcquired);
  }
}

}  // namespace
