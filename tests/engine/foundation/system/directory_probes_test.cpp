/*
 * Runs the writability probe and the tree-size function against real temporary directories. A
 * refused probe is explained through the thread's last error, which the tests read right after the
 * call. The sizes written are small and known, so the expected totals are exact byte sums, apart
 * from the one that checks the upper limit.
 */
#include "engine/foundation/system/directory_probes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/base/last_error.h"
#include "platform/process/thread_credentials.h"
#include "tests/fakes/temp_dir.h"

namespace {

TEST(DirectoryProbesTest, AWritableDirectoryIsLeftAsItWas) {
  TempDir dir;
  EXPECT_TRUE(IsDirWritable(dir.path().c_str()));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DirectoryProbesTest, WhereNoFileCanBeMadeSaysWhy) {
  TempDir dir;
  const std::string file = dir.Write("file", "x");
  platform::SetLastError(0);
  EXPECT_FALSE(IsDirWritable(file.c_str()));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);
  // The code expected here differs from the one above, so an error left over from the first probe
  // cannot pass for this one.
  EXPECT_FALSE(IsDirWritable((dir / "missing").c_str()));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
}

TEST(DirectoryProbesTest, WritableMeansWritableForTheThreadsAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  // Mode 0755 lets other accounts list the directory but not create files in it. The account is
  // changed on a thread that ends here, so the main thread is still root for the last probe.
  std::thread worker([&] {
    ASSERT_EQ(platform::ImpersonateThread(65534, 65534, {}), 0u);
    EXPECT_FALSE(IsDirWritable(dir.path().c_str()));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
  });
  worker.join();
  EXPECT_TRUE(IsDirWritable(dir.path().c_str()));
}

TEST(DirectoryProbesTest, SizeCountsTheFilesOfTheWholeTree) {
  TempDir dir;
  dir.Write("a", std::string(100, 'a'));
  std::filesystem::create_directories(dir / "sub/deeper");
  dir.Write("sub/b", std::string(20, 'b'));
  dir.Write("sub/deeper/c", std::string(3, 'c'));
  // 100 + 20 + 3 = 123: files at each depth count, and the directories themselves add nothing.
  EXPECT_EQ(GetDirectorySize(dir.path().c_str()), 123u);
  EXPECT_EQ(GetDirectorySize((dir / "a").c_str()), 0u) << "a file is no directory";
  EXPECT_EQ(GetDirectorySize((dir / "missing").c_str()), 0u);
}

TEST(DirectoryProbesTest, SizeNeverFollowsALink) {
  TempDir dir;
  TempDir outside;
  outside.Write("big", std::string(1000, 'x'));
  dir.Write("own", std::string(10, 'o'));
  std::filesystem::create_directory(dir / "sub");
  // Following this link would walk the same tree again and again. Each of the two links to the
  // outside would add 1000 bytes to the 10 of "own".
  std::filesystem::create_directory_symlink(dir.path(), dir / "sub/loop");
  std::filesystem::create_directory_symlink(outside.path(), dir / "elsewhere");
  std::filesystem::create_symlink(outside / "big", dir / "big-link");
  EXPECT_EQ(GetDirectorySize(dir.path().c_str()), 10u);
}

TEST(DirectoryProbesTest, SizeSaturatesAtAllBits) {
  TempDir dir;
  const int fd = open((dir / "sparse").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // 5 GiB is 5368709120 bytes, more than the 4294967295 that 32 bits can hold. A sum that wrapped
  // would come out near 1 GiB instead of staying at the top value.
  ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);  // 5 GiB without a block on the disk
  close(fd);
  dir.Write("small", "x");
  EXPECT_EQ(GetDirectorySize(dir.path().c_str()), 0xFFFFFFFFu);
}

}  // namespace
