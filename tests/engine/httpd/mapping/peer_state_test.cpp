/*
 * Checks two small helpers: PeerClosed, which tells a hung-up peer from one that has merely sent
 * data, and OncePerText, which remembers the texts it was given.
 */
#include "engine/httpd/mapping/peer_state.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/httpd/mapping/once_per_text.h"

namespace {

TEST(PeerState, SeesAPeerThatClosedButNotOneThatSentData) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_FALSE(PeerClosed(pair[0]));
  ASSERT_EQ(write(pair[1], "x", 1), 1);
  EXPECT_FALSE(PeerClosed(pair[0])) << "unread data is no hang-up";
  close(pair[1]);
  // The byte written above is still unread, so the hang-up must be seen behind waiting data.
  EXPECT_TRUE(PeerClosed(pair[0]));
  close(pair[0]);
  EXPECT_FALSE(PeerClosed(-1));
}

TEST(OncePerText, AnswersTrueOncePerText) {
  OncePerText reported;
  EXPECT_TRUE(reported.First("halted"));
  EXPECT_FALSE(reported.First("halted"));
  EXPECT_TRUE(reported.First("other"));
}

}  // namespace
