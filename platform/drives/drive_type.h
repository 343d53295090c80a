// What kind of drive a block device is, from the kernel's device tree in
// sysfs: the whole disk behind it, and whether its medium can be taken out.
//
// Removable: a disk whose "removable" flag is set, any disk on USB (sticks,
// card readers and USB disks; many of them do not set the flag), an SD card
// (mmcblk with a device of type "SD"; eMMC is type "MMC" and fixed), and a loop
// device (an image file attached as a drive, as a mounted ISO is). CD-ROM: the
// SCSI CD driver's disks ("sr"). Everything else is fixed.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

enum class DriveType { kUnknown, kFixed, kRemovable, kCdRom };

// How a removable medium is taken out once its file systems are unmounted.
enum class EjectBy {
  kNothing,     // fixed, or nothing to do (an SD card is simply pulled)
  kCdEject,     // the CD-ROM eject command
  kScsiEject,   // SCSI: allow medium removal, then start-stop unit with "load/eject"
  kLoopDetach,  // detach the image file of a loop device
};

struct BlockDevice {
  DriveType type = DriveType::kUnknown;
  std::string disk;  // the whole disk's name ("sdb" for the partition sdb1)
  EjectBy eject = EjectBy::kNothing;
};

// The device with number `number` as `sysfs` (normally "/sys") describes it;
// kUnknown when sysfs does not know it.
BlockDevice DescribeBlockDevice(dev_t number, const std::string& sysfs);

// The block device whose node is `device_node`; kUnknown, with the last error
// set, when it is no block device.
BlockDevice DescribeDeviceNode(const std::string& device_node);

}  // namespace platform
