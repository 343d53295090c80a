/*
 * Switches the account of a worker thread with ImpersonateThread and RevertThread and reads the
 * ids back from inside that thread. Linux keeps credentials per thread, so each test does its
 * switching on a thread of its own and joins it, leaving the main thread as root. Both tests skip
 * unless they run as root.
 */
#include "platform/process/thread_credentials.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/process/account.h"

namespace {

TEST(ThreadCredentialsTest, OnlyTheCallingThreadChangesAndOnlyItsEffectiveIds) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  std::thread worker([] {
    EXPECT_EQ(platform::ImpersonateThread(65534, 65534, {}), 0u);
    // The real and saved ids stay 0 while the effective one changes, and that difference is what
    // makes the later return possible.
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

TEST(ThreadCredentialsTest, RevertReturnsToTheProcessAccountAndItsRights) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // A first call with size 0 only asks for the count; the second fills the list, and the resize
  // trims it to what was returned.
  std::vector<gid_t> own_groups(static_cast<size_t>(getgroups(0, nullptr)));
  own_groups.resize(static_cast<size_t>(getgroups(static_cast<int>(own_groups.size()), own_groups.data())));
  std::thread worker([&] {
    EXPECT_TRUE(platform::MayChangeIds());
    ASSERT_EQ(platform::ImpersonateThread(65534, 65534, {65534}), 0u);
    EXPECT_FALSE(platform::MayChangeIds()) << "an account that is not root has no rights to change ids";
    EXPECT_EQ(platform::RevertThread(), 0u);
    EXPECT_TRUE(platform::MayChangeIds());
    EXPECT_FALSE(platform::GetThreadUids().Impersonating());
    EXPECT_EQ(getegid(), getgid());
    std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)));
    groups.resize(static_cast<size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
    // The supplementary groups were replaced by {65534} above, so reverting has to restore them as
    // well as the ids.
    EXPECT_EQ(groups, own_groups);
    EXPECT_EQ(platform::RevertThread(), 0u) << "reverting twice changes nothing";
  });
  worker.join();
}

}  // namespace
