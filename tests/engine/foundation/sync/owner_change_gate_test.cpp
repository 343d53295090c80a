#include "engine/foundation/sync/owner_change_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(OwnerChangeGate, TheOwnerChangesFreelyOnlyWhileNobodyIsAnnounced) {
  OwnerChangeGate gate;
  ASSERT_TRUE(gate.TryBeginFreeChange());
  gate.EndFreeChange();

  std::thread([&] { EXPECT_TRUE(gate.Announce()); }).join();
  EXPECT_FALSE(gate.TryBeginFreeChange());
  EXPECT_FALSE(gate.TryBeginFreeChange());  // a refused change leaves nothing in flight
  gate.Withdraw();
  ASSERT_TRUE(gate.TryBeginFreeChange());
  gate.EndFreeChange();
}

TEST(OwnerChangeGate, AnAnnouncementWaitsForTheChangeInFlight) {
  OwnerChangeGate gate;
  ASSERT_TRUE(gate.TryBeginFreeChange());
  // While the change is in flight, a bounded announcement gives up and is
  // not left behind.
  std::thread([&] { EXPECT_FALSE(gate.Announce(platform::Deadline(20))); }).join();

  std::atomic<bool> announced{false};
  std::thread looker([&] {
    EXPECT_TRUE(gate.Announce());
    announced = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(announced.load());
  gate.EndFreeChange();
  looker.join();
  EXPECT_TRUE(announced.load());
  EXPECT_FALSE(gate.TryBeginFreeChange());
  gate.Withdraw();
}

}  // namespace
