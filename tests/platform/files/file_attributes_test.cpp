/*
 * Checks two lookups that differ on symbolic links. GetFileAttributes describes the entry itself,
 * so a link is a system entry whatever it points to. GetPathAttributes also looks at the target,
 * but only to add the directory bit; the system bit stays, so a caller can still tell the link
 * from a real directory.
 */
#include "platform/files/file_attributes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/base/last_error.h"
#include "tests/fakes/temp_dir.h"

namespace {

using namespace platform;

TEST(FileAttributesTest, MapsKindsNamesAndPermissions) {
  TempDir dir;
  dir.Write("plain.txt", "x");
  dir.Write(".hidden.txt", "x");
  dir.Write("readonly.txt", "x");
  // Takes the write bit from owner, group and others.
  chmod((dir / "readonly.txt").c_str(), 0444);
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_directory(dir / ".hiddendir");
  mkfifo((dir / "fifo").c_str(), 0644);
  symlink((dir / "plain.txt").c_str(), (dir / "link.txt").c_str());
  symlink((dir / "sub").c_str(), (dir / "dirlink").c_str());

  // A dot in front adds hidden to files and directories alike: ".hiddendir" is directory plus
  // hidden, while "sub" is directory alone.
  struct Case {
    const char* name;
    uint32_t attributes;
  } cases[] = {
      {"plain.txt", kFileAttributeArchive},
      {".hidden.txt", kFileAttributeArchive | kFileAttributeHidden},
      {"readonly.txt", kFileAttributeArchive | kFileAttributeReadOnly},
      {"sub", kFileAttributeDirectory},
      {".hiddendir", kFileAttributeDirectory | kFileAttributeHidden},
      {"fifo", kFileAttributeSystem},
      {"link.txt", kFileAttributeSystem},  // never the target's attributes
      {"dirlink", kFileAttributeSystem},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFileAttributes((dir / c.name).c_str()), c.attributes) << c.name;
  }
}

TEST(FileAttributesTest, AMissingFileIsInvalidWithErrorFileNotFound) {
  TempDir dir;
  // The sentinel is not a set of bits, so it has to be compared whole before single bits are
  // tested.
  EXPECT_EQ(GetFileAttributes((dir / "missing").c_str()), kInvalidFileAttributes);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST(FileAttributesTest, APathThatLinksToADirectoryIsADirectoryThatStaysALink) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  dir.Write("plain.txt", "x");
  symlink((dir / "sub").c_str(), (dir / "dirlink").c_str());
  symlink((dir / "plain.txt").c_str(), (dir / "filelink").c_str());
  symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str());
  EXPECT_EQ(GetPathAttributes((dir / "dirlink").c_str()), kFileAttributeSystem | kFileAttributeDirectory);
  // A link to a regular file gains nothing from its target, not even the archive bit.
  EXPECT_EQ(GetPathAttributes((dir / "filelink").c_str()), kFileAttributeSystem);
  // A link whose target is missing still exists itself, so it is not invalid; only a path with no
  // entry at all, as in the last check, gives the sentinel.
  EXPECT_EQ(GetPathAttributes((dir / "dangling").c_str()), kFileAttributeSystem);
  EXPECT_EQ(GetPathAttributes((dir / "sub").c_str()), kFileAttributeDirectory);
  EXPECT_EQ(GetPathAttributes((dir / "missing").c_str()), kInvalidFileAttributes);
}

}  // namespace
