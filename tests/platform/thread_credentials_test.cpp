/*
 * Checks, as root, that impersonation on a worker thread switches that thread's effective user and
 * group ids, keeps its real and saved user ids at 0, and leaves the main thread as it was.
 */
#include "platform/thread_credentials.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/account.h"

namespace {

TEST(ThreadCredentialsTest, OnlyTheCallingThreadChangesAndOnlyItsEffectiveIds) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // The worker ends still impersonating, so nothing has to be reverted.
  std::thread worker([] {
    EXPECT_EQ(platform::ImpersonateThread(65534, 65534, {}), 0u);
    const platform::ThreadUids uids = platform::GetThreadUids();
    EXPECT_EQ(uids.effective, 65534u);
    EXPECT_EQ(uids.real, 0u);
    EXPECT_EQ(uids.saved, 0u);
    EXPECT_EQ(getegid(), 65534u);
    EXPECT_TRUE(uids.Impersonating());
    // Without root's rights the thread cannot take another account.
    EXPECT_EQ(platform::ImpersonateThread(1, 1, {}), 1314u);
  });
  worker.join();
  EXPECT_EQ(platform::GetThreadUids().effective, 0u);
  EXPECT_EQ(getegid(), 0u);
}

}  // namespace
