#include "platform/drives/mounts.h"

#include <gtest/gtest.h>

#include "platform/drives/mount_info.h"
#include "tests/fakes/temp_dir.h"

namespace {

using platform::Mount;

std::vector<Mount> FixtureMounts(const char* name) {
  std::string text = ReadFile(std::string(KESTRO_TESTS_DIR "/platform/drives/fixtures/") + name);
  EXPECT_FALSE(text.empty()) << name;
  return platform::MountsFromInfo(platform::ParseMountInfo(text));
}

std::vector<std::string> Points(const std::vector<Mount>& mounts, bool drives) {
  std::vector<std::string> points;
  for (const Mount& mount : mounts) {
    if (mount.is_drive == drives) points.push_back(mount.point);
  }
  return points;
}

struct TableCase {
  const char* fixture;
  std::vector<std::string> drives;
  std::vector<std::string> other_mounts;
};

TEST(MountTable, DrivesAreWholeFirstMountsOfBlockDevices) {
  const TableCase cases[] = {
      // tmpfs, proc, sysfs and devtmpfs are no drives; an escaped blank is
      // decoded; a bind mount of a directory of the stick and a second mount
      // of the whole stick show the same medium again
      {"desktop.mountinfo",
       {"/", "/boot/efi", "/media/anna/MY STICK"},
       {"/proc", "/sys", "/dev", "/run", "/run/user/1000", "/srv/photos", "/mnt/again"}},
      // a container: an overlay root and files bound from the host's disk
      {"container.mountinfo",
       {},
       {"/", "/proc", "/dev", "/dev/pts", "/sys", "/sys/fs/cgroup", "/dev/mqueue", "/dev/shm", "/etc/resolv.conf",
        "/etc/hostname", "/etc/hosts"}},
      // nested drives, tabs, line feeds and backslashes in a mount point,
      // optional fields before the "-"; a FUSE mount is no drive; lines
      // without the separator are skipped
      {"nested.mountinfo",
       {"/", "/media/usb", "/media/usb/inner", "/media/tab\tnew\nline\\slash", "/media/cdrom"},
       {"/media/usb2"}},
  };
  for (const TableCase& c : cases) {
    const std::vector<Mount> mounts = FixtureMounts(c.fixture);
    EXPECT_EQ(Points(mounts, true), c.drives) << c.fixture;
    EXPECT_EQ(Points(mounts, false), c.other_mounts) << c.fixture;
  }
}

TEST(MountTable, FieldsOfAnEntry) {
  const std::vector<platform::MountInfoEntry> entries = platform::ParseMountInfo(
      "63 28 11:0 / /media/cd\\040rom ro,relatime shared:43 master:7 - iso9660 /dev/sr0 ro\n");
  ASSERT_EQ(entries.size(), 1u);
  const platform::MountInfoEntry& cd = entries[0];
  EXPECT_EQ(cd.id, 63u);
  EXPECT_EQ(cd.parent_id, 28u);
  EXPECT_EQ(cd.major, 11u);
  EXPECT_EQ(cd.minor, 0u);
  EXPECT_EQ(cd.root, "/");
  EXPECT_EQ(cd.mount_point, "/media/cd rom");
  EXPECT_EQ(cd.fs_type, "iso9660");
  EXPECT_EQ(cd.source, "/dev/sr0");
}

TEST(MountTable, EscapesDecodeToBytesOnly) {
  const struct {
    const char* field;
    const char* decoded;
  } cases[] = {
      {"a\\040b", "a b"},     {"\\134", "\\"},   {"\\303\\244", "\xC3\xA4"},
      {"a\\04", "a\\04"},     {"a\\", "a\\"},    {"\\400", "\\400"},  // not one byte
      {"\\08x", "\\08x"},     {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::DecodeMountInfoField(c.field), c.decoded) << c.field;
}

TEST(MountTable, AFileBelongsToTheLongestMountPointHoldingIt) {
  const std::vector<Mount> mounts = FixtureMounts("nested.mountinfo");
  const struct {
    const char* path;
    const char* mount;
  } cases[] = {
      {"/media/usb", "/media/usb"},
      {"/media/usb/in/a.txt", "/media/usb"},
      {"/media/usb/inner", "/media/usb/inner"},
      {"/media/usb/inner/x", "/media/usb/inner"},
      {"/media/usb/innerx", "/media/usb"},
      {"/media/usb2/x", "/media/usb2"},
      {"/media/usb3", "/"},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    const Mount* mount = platform::FindMountOf(c.path, mounts);
    ASSERT_NE(mount, nullptr) << c.path;
    EXPECT_EQ(mount->point, c.mount) << c.path;
  }
  EXPECT_EQ(platform::FindMountOf("relative/dir", mounts), nullptr);
  EXPECT_EQ(platform::FindMountOf("/x", {}), nullptr);
}

}  // namespace
