/*
 * Checks that a name has one owner at a time and that a newcomer can ask for it. The newcomer
 * signals the owner and keeps the returned descriptor, which becomes readable when the owner
 * releases the name. An owner that is merely destroyed frees the name too, but sends no answer.
 */
#include "platform/net/handover_socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

using platform::HandOverSocket;

// The timeout of 0 makes poll report only what is there already. A hang-up or an error also counts
// as ready, so a false result rules those out as well.
bool Readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, 0) == 1;
}

class HandOverSocketTest : public ::testing::Test {
 protected:
  // The process id keeps test runs going on at the same time off each other's name.
  const std::string name_ = "kestro_handover_test_" + std::to_string(getpid());
};

TEST_F(HandOverSocketTest, TheOwnerLettingGoTellsTheSignallerAtOnce) {
  HandOverSocket owner;
  ASSERT_EQ(owner.TryOwn(name_), HandOverSocket::Claim::kOwned);
  HandOverSocket newer;
  EXPECT_EQ(newer.TryOwn(name_), HandOverSocket::Claim::kTakenByOther);
  EXPECT_FALSE(newer.IsOwned());

  const platform::UniqueFd answer = HandOverSocket::Signal(name_);
  ASSERT_TRUE(answer);
  ASSERT_TRUE(Readable(owner.fd()));
  EXPECT_TRUE(owner.Consume());
  EXPECT_FALSE(owner.Consume()) << "taken once";
  EXPECT_FALSE(Readable(answer.get())) << "the owner still holds the name";

  // Release answers the signal and frees the name, so the newcomer can claim it as soon as the
  // answer is readable.
  owner.Release();
  EXPECT_FALSE(owner.IsOwned());
  ASSERT_TRUE(Readable(answer.get()));
  HandOverSocket::Drain(answer.get());
  EXPECT_FALSE(Readable(answer.get()));
  EXPECT_EQ(newer.TryOwn(name_), HandOverSocket::Claim::kOwned) << "free when the answer came";
}

TEST_F(HandOverSocketTest, AClosedOwnerFreesTheNameWithoutAnswering) {
  auto owner = std::make_unique<HandOverSocket>();
  ASSERT_EQ(owner->TryOwn(name_), HandOverSocket::Claim::kOwned);
  const platform::UniqueFd answer = HandOverSocket::Signal(name_);
  ASSERT_TRUE(answer);
  owner.reset();  // as when its process dies
  EXPECT_FALSE(Readable(answer.get()));
  EXPECT_FALSE(HandOverSocket::Signal(name_)) << "nobody listens";
  HandOverSocket next;
  EXPECT_EQ(next.TryOwn(name_), HandOverSocket::Claim::kOwned);
}

}  // namespace
