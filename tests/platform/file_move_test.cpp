/*
 * Checks a move that refuses to overwrite, both inside one file system and between two, where the
 * data has to be copied and the source removed. After each refusal the tests read the files back,
 * since a failed move must lose nothing, and the directory listings show whether a partial copy
 * stayed behind.
 */
#include "platform/file_move.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/last_error.h"
#include "tests/platform/temp_dir.h"

namespace {

TEST(MoveFileNoReplace, RenamesWithinAFileSystem) {
  TempDir dir;
  std::string source = dir.Write("a.txt", "alpha");
  ASSERT_TRUE(platform::MoveFileNoReplace(source, dir / "b.txt"));
  EXPECT_EQ(access(source.c_str(), F_OK), -1);
  EXPECT_EQ(ReadFile(dir / "b.txt"), "alpha");
}

TEST(MoveFileNoReplace, NeverReplacesAnExistingTarget) {
  TempDir dir;
  std::string source = dir.Write("a.txt", "new");
  std::string target = dir.Write("b.txt", "old");
  // Cleared first, so the check below cannot pass on an error left by an earlier call.
  platform::SetLastError(0);
  EXPECT_FALSE(platform::MoveFileNoReplace(source, target));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileExists);
  EXPECT_EQ(ReadFile(source), "new");
  EXPECT_EQ(ReadFile(target), "old");
}

TEST(MoveFileNoReplace, CopiesAcrossFileSystemsKeepingTimes) {
  // /dev/shm is a tmpfs on Linux. With the default temporary directory on another file system, a
  // plain rename between the two fails with EXDEV and the move has to copy.
  TempDir shm("/dev/shm");
  TempDir disk;
  std::string source = shm.Write("data.bin", std::string(200000, 'z'));
  // utimensat takes the access time first and the modification time second, so 1234567890 is the
  // one looked for in st_mtim below.
  struct timespec times[2] = {{1000000000, 0}, {1234567890, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  ASSERT_TRUE(platform::MoveFileNoReplace(source, disk / "data.bin"));
  EXPECT_EQ(access(source.c_str(), F_OK), -1);
  EXPECT_EQ(ReadFile(disk / "data.bin"), std::string(200000, 'z'));
  struct stat st;
  ASSERT_EQ(stat((disk / "data.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
  // No temporary file is left beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 1);
}

TEST(MoveFileNoReplace, AcrossFileSystemsOntoAnExistingTargetKeepsBoth) {
  TempDir shm("/dev/shm");
  TempDir disk;
  std::string source = shm.Write("x", "from shm");
  std::string target = disk.Write("x", "on disk");
  EXPECT_FALSE(platform::MoveFileNoReplace(source, target));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileExists);
  EXPECT_EQ(ReadFile(source), "from shm");
  EXPECT_EQ(ReadFile(target), "on disk");
  // Counts what is left in the directory: 1 is "x" itself, and an abandoned copy would make it 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 1);
}

TEST(MoveFileNoReplace, MissingSourceOrTargetDirectory) {
  TempDir dir;
  EXPECT_FALSE(platform::MoveFileNoReplace(dir / "absent", dir / "b"));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
  std::string source = dir.Write("a", "kept");
  // The target's parent does not exist, so the move fails after a valid source was found; the
  // source must survive that.
  EXPECT_FALSE(platform::MoveFileNoReplace(source, dir / "no/such/dir/a"));
  EXPECT_EQ(ReadFile(source), "kept");
}

}  // namespace
