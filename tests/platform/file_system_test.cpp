/*
 * Tests the file system interface in two forms: the real one on a temporary directory, and a
 * faulty one that shortens writes or fails chosen calls. WriteAll and MoveFileNoReplace take the
 * file system as an argument, which lets the faults reach them. The interface and WriteAll leave
 * their reason in errno, the move in the last error.
 */
#include "platform/file_system.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_bytes.h"
#include "platform/file_move.h"
#include "platform/last_error.h"
#include "tests/fakes/faulty_file_system.h"
#include "tests/fakes/temp_dir.h"

namespace {

TEST(RealFileSystem, FreeSpaceOfAnExistingAndAMissingPath) {
  TempDir dir;
  uint64_t bytes = 0;
  EXPECT_TRUE(platform::RealFileSystem().FreeSpace(dir.path(), bytes));
  EXPECT_GT(bytes, 0u);
  EXPECT_FALSE(platform::RealFileSystem().FreeSpace(dir / "missing", bytes));
  EXPECT_EQ(errno, ENOENT);
}

TEST(RealFileSystem, RenameRefusesAnExistingTargetOnlyWhenAsked) {
  TempDir dir;
  platform::FileSystem& files = platform::RealFileSystem();
  dir.Write("a", "a");
  dir.Write("b", "b");
  // The refusal must leave both files as they were, because the plain rename below uses them
  // again.
  EXPECT_FALSE(files.Rename(dir / "a", dir / "b", RENAME_NOREPLACE));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(files.Rename(dir / "a", dir / "b"));
  EXPECT_EQ(ReadFile(dir / "b"), "a");
}

// WriteAll goes on after a short write and stops at the first failure.
TEST(FileBytes, WriteAllThroughAFileSystemThatWritesLittle) {
  TempDir dir;
  FaultyFileSystem files;
  files.LimitWrites(2);
  platform::UniqueFd fd = files.Open(dir / "out", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_TRUE(fd);
  EXPECT_TRUE(platform::WriteAll(fd.get(), "12345", files));
  // Five bytes at no more than two a call go out as 2, 2 and 1.
  EXPECT_EQ(files.Calls(FaultyFileSystem::kWrite), 3);
  EXPECT_EQ(ReadFile(dir / "out"), "12345");

  files.FillDiskAfter(1);
  EXPECT_FALSE(platform::WriteAll(fd.get(), "678", files));
  EXPECT_EQ(errno, ENOSPC);
  // The fd still stands at offset 5, so the one byte that fits, "6", lands after "12345" and the
  // rest meets the full disk.
  EXPECT_EQ(ReadFile(dir / "out"), "123456");
}

// Across file systems: the source stays until the synced copy is in place.
TEST(FileMove, ACopyThatCannotBeSyncedLeavesOnlyTheSource) {
  TempDir dir;
  dir.Write("a", "data");
  FaultyFileSystem files;
  // EXDEV makes one directory look like two file systems, which sends the move down its copying
  // path.
  files.Fail(FaultyFileSystem::kRename, EXDEV);
  files.Fail(FaultyFileSystem::kSync, EIO);
  EXPECT_FALSE(platform::MoveFileNoReplace(dir / "a", dir / "b", files));
  EXPECT_EQ(platform::GetLastError(), platform::Win32ErrorFromErrno(EIO));
  EXPECT_EQ(ReadFile(dir / "a"), "data");
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++entries;
    EXPECT_EQ(entry.path().filename(), "a");
  }
  EXPECT_EQ(entries, 1) << "no copy left behind";
}

}  // namespace
