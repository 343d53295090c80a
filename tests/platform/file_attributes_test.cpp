/*
 * Checks how what lies at a path becomes attribute bits, using real files, directories, a fifo and
 * symbolic links, and what a missing path yields.
 */
#include "platform/file_attributes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/last_error.h"
#include "tests/fakes/temp_dir.h"

namespace {

using namespace platform;

TEST(FileAttributesTest, MapsKindsNamesAndPermissions) {
  TempDir dir;
  dir.Write("plain.txt");
  dir.Write(".hidden.txt");
  dir.Write("readonly.txt");
  // 0444 leaves no write bit for owner, group or others, which has to show as read-only.
  chmod(dir.Path("readonly.txt").c_str(), 0444);
  dir.MakeDir("sub");
  dir.MakeDir(".hiddendir");
  mkfifo(dir.Path("fifo").c_str(), 0644);
  symlink(dir.Path("plain.txt").c_str(), dir.Path("link.txt").c_str());
  symlink(dir.Path("sub").c_str(), dir.Path("dirlink").c_str());

  // Bits add up: ".hidden.txt" is a regular file, hence archive, and its leading dot adds hidden.
  // The fifo and the links get the system bit alone.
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
    EXPECT_EQ(GetFileAttributes(dir.Path(c.name).c_str()), c.attributes) << c.name;
  }
}

TEST(FileAttributesTest, AMissingFileIsInvalidWithErrorFileNotFound) {
  TempDir dir;
  // The sentinel only says that the lookup failed; the reason is in the last error.
  EXPECT_EQ(GetFileAttributes(dir.Path("missing").c_str()), kInvalidFileAttributes);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

}  // namespace
