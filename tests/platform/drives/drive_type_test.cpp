/*
 * Checks how a block device's number is turned into a drive type, the name of its whole disk and a
 * way to eject it. A small sysfs tree is built in a temporary directory, and the lookup is given
 * that directory as its root, so the results do not depend on the machine's hardware. Devices have
 * to be added before they are described, since the lookup starts from the number's link. A second
 * test goes by path instead and expects no drive type for anything but a block device.
 */
#include "platform/drives/drive_type.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/fakes/temp_dir.h"

namespace {

using platform::DriveType;
using platform::EjectBy;

// A sysfs tree of the test's own: devices below "devices/", each reachable as
// "dev/block/MAJOR:MINOR" by a relative link, as the kernel lays it out.
class FakeSysfs {
 public:
  // symlink() creates no parent directories, so "dev/block" has to exist before the first Add.
  FakeSysfs() { std::filesystem::create_directories(dir_ / "dev/block"); }

  // `path`: the disk's or partition's directory below "devices/"; a partition
  // gets its "partition" file. `attributes`: files of the whole disk.
  void Add(unsigned major, unsigned minor, const std::string& path, bool partition,
           std::vector<std::pair<std::string, std::string>> attributes = {}) {
    const std::string device = dir_ / ("devices/" + path);
    std::filesystem::create_directories(device);
    // Cuts the last path component of a partition: ".../block/sdb/sdb1" becomes ".../block/sdb",
    // where the attributes go.
    const std::string disk = partition ? device.substr(0, device.rfind('/')) : device;
    if (partition) dir_.Write("devices/" + path + "/partition", "1\n");
    for (const auto& [name, value] : attributes) {
      // A name may hold a directory of its own, as "device/type" does, which the stream would not
      // create.
      std::filesystem::create_directories(std::filesystem::path(disk + "/" + name).parent_path());
      std::ofstream(disk + "/" + name) << value << "\n";
    }
    const std::string link = dir_ / ("dev/block/" + std::to_string(major) + ":" + std::to_string(minor));
    // The target is resolved from the link's own directory, so "../../" climbs from "dev/block" to
    // the root of the tree. Adding the same number twice fails here, as the link exists; the
    // ASSERT then leaves only Add, not the calling test.
    ASSERT_EQ(symlink(("../../devices/" + path).c_str(), link.c_str()), 0);
  }

  platform::BlockDevice Describe(unsigned major, unsigned minor) const {
    return platform::DescribeBlockDevice(makedev(major, minor), dir_.path());
  }

 private:
  TempDir dir_;
};

TEST(DriveType, FromTheKernelsDeviceTree) {
  FakeSysfs sysfs;
  const std::string usb = "pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/";
  const std::string sata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/";
  // Both this stick and the SATA disk below have the flag at 0, so only the device path can tell
  // them apart.
  sysfs.Add(8, 17, usb + "sdb/sdb1", true, {{"removable", "0"}});
  sysfs.Add(8, 1, sata + "sda/sda1", true, {{"removable", "0"}});
  sysfs.Add(8, 32, "pci0000:00/0000:00:1c.0/firewire/host7/block/sdc", false, {{"removable", "1"}});
  sysfs.Add(11, 0, sata + "sr0", false, {{"removable", "1"}});
  sysfs.Add(7, 0, "virtual/block/loop0", false, {{"removable", "0"}});
  sysfs.Add(179, 1, "platform/mmc/mmc0:aaaa/block/mmcblk0/mmcblk0p1", true, {{"device/type", "SD"}});
  sysfs.Add(179, 8, "platform/mmc/mmc1:0001/block/mmcblk1", false, {{"device/type", "MMC"}});

  const struct {
    unsigned major, minor;
    DriveType type;
    const char* disk;
    EjectBy eject;
  } cases[] = {
      {8, 17, DriveType::kRemovable, "sdb", EjectBy::kScsiEject},  // a stick: on USB, flag not set
      {8, 1, DriveType::kFixed, "sda", EjectBy::kNothing},
      {8, 32, DriveType::kRemovable, "sdc", EjectBy::kScsiEject},  // the removable flag
      {11, 0, DriveType::kCdRom, "sr0", EjectBy::kCdEject},
      {7, 0, DriveType::kRemovable, "loop0", EjectBy::kLoopDetach},
      {179, 1, DriveType::kRemovable, "mmcblk0", EjectBy::kNothing},  // an SD card is pulled
      {179, 8, DriveType::kFixed, "mmcblk1", EjectBy::kNothing},      // eMMC
      {9, 9, DriveType::kUnknown, "", EjectBy::kNothing},
  };
  // 9:9 was never added and has no link, which covers the unknown type with an empty disk name.
  for (const auto& c : cases) {
    const platform::BlockDevice device = sysfs.Describe(c.major, c.minor);
    EXPECT_EQ(device.type, c.type) << c.major << ":" << c.minor;
    EXPECT_EQ(device.disk, c.disk) << c.major << ":" << c.minor;
    EXPECT_EQ(device.eject, c.eject) << c.major << ":" << c.minor;
  }
}

TEST(DriveType, OnlyBlockDevicesAreDrives) {
  TempDir dir;
  EXPECT_EQ(platform::DescribeDeviceNode(dir / "missing").type, DriveType::kUnknown);
  EXPECT_EQ(platform::DescribeDeviceNode(dir.Write("file", "x")).type, DriveType::kUnknown);
  // A device node, but a character device.
  EXPECT_EQ(platform::DescribeDeviceNode("/dev/null").type, DriveType::kUnknown);
}

}  // namespace
