/*
 * Classifies a block device by its place in sysfs. A node's device number leads to a sysfs link,
 * the link to the device's directory, and that to the whole disk, whose name and attributes decide
 * the type and the way to eject.
 */
#include "platform/drives/drive_type.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/base/last_error.h"
#include "platform/files/text_file.h"

namespace platform {
namespace {

// The first line of a sysfs attribute; "" when it cannot be read.
std::string Attribute(const std::string& path) {
  std::string text;
  if (!ReadTextFile(path, text)) return "";
  return text.substr(0, text.find('\n'));
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool Exists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

BlockDevice DescribeBlockDevice(dev_t number, const std::string& sysfs) {
  BlockDevice device;
  const std::string link = sysfs + "/dev/block/" + std::to_string(major(number)) + ":" + std::to_string(minor(number));
  char resolved[PATH_MAX];
  // For device 8:17 the link "/sys/dev/block/8:17" may resolve to a path ending in
  // "/block/sdb/sdb1".
  if (::realpath(link.c_str(), resolved) == nullptr) return device;
  std::string disk_path = resolved;
  // A partition's directory holds a "partition" file and lies inside its disk's directory, so
  // cutting the last component leaves the one ending in "/sdb" and the disk name "sdb".
  if (Exists(disk_path + "/partition")) disk_path.erase(disk_path.rfind('/'));
  device.disk = disk_path.substr(disk_path.rfind('/') + 1);

  // The branches below change only what differs from a removable disk with nothing to eject. The
  // name tests come before the USB test, so a USB CD drive is ejected as a CD-ROM and not by the
  // SCSI commands.
  device.type = DriveType::kRemovable;
  if (StartsWith(device.disk, "sr")) {
    device.type = DriveType::kCdRom;
    device.eject = EjectBy::kCdEject;
  } else if (StartsWith(device.disk, "loop")) {
    device.eject = EjectBy::kLoopDetach;
  } else if (StartsWith(device.disk, "mmcblk")) {
    if (Attribute(disk_path + "/device/type") != "SD") device.type = DriveType::kFixed;
  } else if (Attribute(disk_path + "/removable") == "1" || disk_path.find("/usb") != std::string::npos) {
    device.eject = EjectBy::kScsiEject;
  } else {
    device.type = DriveType::kFixed;
  }
  return device;
}

BlockDevice DescribeDeviceNode(const std::string& device_node) {
  struct stat status;
  if (::stat(device_node.c_str(), &status) != 0) {
    SetLastErrorFromErrno(errno);
    return {};
  }
  if (!S_ISBLK(status.st_mode)) {
    SetLastError(kErrorInvalidFunction);
    return {};
  }
  return DescribeBlockDevice(status.st_rdev, "/sys");
}

}  // namespace platform
