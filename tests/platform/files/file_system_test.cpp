#include "platform/files/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/file_bytes.h"
#include "platform/files/file_move.h"
#include "platform/base/last_error.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/faulty_file_system.h"
#include "tests/fakes/temp_dir.h"

namespace {

constexpr char kCopyPrefix[] = ".app-move-";  // the hidden copies of the program under test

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
  EXPECT_FALSE(files.Rename(dir / "a", dir / "b", RENAME_NOREPLACE));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(files.Rename(dir / "a", dir / "b"));
  EXPECT_EQ(ReadFile(dir / "b"), "a");
}

// An attribute read by path is the entry's own: a link shows none of its
// target's.
TEST(RealFileSystem, AnAttributeReadByPathIsNeverTheLinkTargets) {
  TempDir dir;
  platform::FileSystem& files = platform::RealFileSystem();
  const std::string target = dir.Write("target", "x");
  ASSERT_EQ(symlink(target.c_str(), (dir / "link").c_str()), 0);
  {
    platform::UniqueFd fd = files.Open(target, O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(files.SetAttribute(fd.get(), "user.test", "value"));
  }
  std::string value;
  EXPECT_TRUE(files.GetLinkAttribute(target, "user.test", value));
  EXPECT_EQ(value, "value");
  EXPECT_FALSE(files.GetLinkAttribute(dir / "link", "user.test", value));
  EXPECT_EQ(errno, ENODATA);
  EXPECT_FALSE(files.GetLinkAttribute(dir / "missing", "user.test", value));
  EXPECT_EQ(errno, ENOENT);
}

// WriteAll goes on after a short write and stops at the first failure.
TEST(FileBytes, WriteAllThroughAFileSystemThatWritesLittle) {
  TempDir dir;
  FaultyFileSystem files;
  files.LimitWrites(2);
  platform::UniqueFd fd = files.Open(dir / "out", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_TRUE(fd);
  EXPECT_TRUE(platform::WriteAll(fd.get(), "12345", files));
  EXPECT_EQ(files.Calls(FaultyFileSystem::kWrite), 3);
  EXPECT_EQ(ReadFile(dir / "out"), "12345");

  files.FillDiskAfter(1);
  EXPECT_FALSE(platform::WriteAll(fd.get(), "678", files));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(ReadFile(dir / "out"), "123456");
}

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename());
  return names;
}

// Across file systems: the source stays until the synced copy is in place.
// The copy is an unnamed file until then, so nothing else is left when it
// cannot be synced or put in place (here: a target that appeared meanwhile).
TEST(FileMove, ACopyThatCannotBeSyncedLeavesOnlyTheSource) {
  const struct {
    FaultyFileSystem::Call call;
    int error;
    uint32_t last_error;
  } cases[] = {
      {FaultyFileSystem::kSync, EIO, platform::Win32ErrorFromErrno(EIO)},
      {FaultyFileSystem::kLinkFile, EEXIST, platform::kErrorFileExists},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("a", "data");
    FaultyFileSystem files;
    files.Fail(FaultyFileSystem::kRename, EXDEV);
    files.Fail(c.call, c.error);
    EXPECT_FALSE(platform::MoveFileNoReplace(dir / "a", dir / "b", kCopyPrefix, files));
    EXPECT_EQ(platform::GetLastError(), c.last_error);
    EXPECT_EQ(ReadFile(dir / "a"), "data");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"a"}) << "no copy left behind";
  }
}

// Without unnamed files the copy has a hidden name. A move that writes into
// a directory removes the hidden copies that crashed moves left there once
// they are a day old, and nothing else.
TEST(FileMove, WithoutUnnamedFilesOldLeftoversOfCrashedMovesAreRemoved) {
  TempDir source;
  TempDir target;
  const std::string leftover = target.Write(".app-move-0123abcd", "from a crash");
  const std::set<std::string> others = {".app-move-0123", "x.app-move-01234567", ".app-move-0123ABCD",
                                        ".other-move-0123abcd", ".app-move-89abcdef"};
  for (const std::string& name : others) target.Write(name, "not ours");
  std::filesystem::remove(target / ".app-move-89abcdef");
  std::filesystem::create_directory(target / ".app-move-89abcdef");
  const int64_t now = platform::SystemClock().NowSeconds();
  FakeClock clock(now * 1000000);
  ScopedClock use(clock);

  auto move = [&](const std::string& name) {
    FaultyFileSystem files;
    files.Fail(FaultyFileSystem::kRename, EXDEV);
    files.Fail(FaultyFileSystem::kOpen, EOPNOTSUPP, 1);  // the source opens; the unnamed copy is refused
    ASSERT_TRUE(platform::MoveFileNoReplace(source.Write(name, name), target / name, kCopyPrefix, files));
    EXPECT_EQ(files.Calls(FaultyFileSystem::kLinkFile), 0);
    EXPECT_EQ(ReadFile(target / name), name);
  };
  clock.SetNowMicros((now + platform::kStaleCopySeconds - 60) * 1000000);
  move("young");
  EXPECT_TRUE(std::filesystem::exists(leftover)) << "may be the copy of a move still running";
  clock.SetNowMicros((now + platform::kStaleCopySeconds + 60) * 1000000);
  move("old");
  std::set<std::string> expected = others;
  expected.insert({"young", "old"});
  EXPECT_EQ(Names(target.path()), expected);
}

}  // namespace
