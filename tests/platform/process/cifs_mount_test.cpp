/*
 * Checks that a path counts as a mount point only when it equals a whole mount point entry of the
 * table, and that a missing table gives false.
 */
#include "platform/process/cifs_mount.h"

#include <gtest/gtest.h>

#include "tests/fakes/temp_dir.h"

namespace {

TEST(CifsMountTest, MountPointsComeFromTheMountTable) {
  TempDir dir;
  // The fifth field is the mount point. The table writes special characters in octal: \040 is a
  // space (32) and \134 a backslash (92), so paths must be compared after decoding.
  const std::string table = dir.Write("mountinfo",
                                      "22 1 252:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                                      "40 22 0:35 / /mnt/fs1\\040data rw - cifs //fs1/data rw\n"
                                      "41 22 0:36 / /mnt/back\\134slash rw - cifs //fs1/b rw\n");
  EXPECT_TRUE(platform::IsMountPoint("/", table));
  EXPECT_TRUE(platform::IsMountPoint("/mnt/fs1 data", table));
  EXPECT_TRUE(platform::IsMountPoint("/mnt/back\\slash", table));
  EXPECT_FALSE(platform::IsMountPoint("/mnt/fs1\\040data", table));
  EXPECT_FALSE(platform::IsMountPoint("/mnt", table));
  EXPECT_FALSE(platform::IsMountPoint("/", dir / "missing"));
}

}  // namespace
