// Taking a drive's file system away and its medium out: the two halves of an
// eject. Both need root (CAP_SYS_ADMIN).
#pragma once

#include <string>

#include "platform/drives/drive_type.h"

namespace platform {

// One attempt to unmount the file system at `mount_point` (symbolic links are
// not followed). False, with the last error set: ERROR_BUSY (170) while a
// process uses a file or directory on it, access denied without the right.
bool UnmountOnce(const std::string& mount_point);

// Ejects the medium of the whole disk `device.disk`, whose file systems must
// all be unmounted: a CD-ROM by the CD eject command, a disk on USB or with
// a removable medium by the SCSI commands that allow medium removal and
// eject it, a loop device by detaching its image file. An SD card has nothing
// to eject: unmounted, it may be taken out. False, with the last error set,
// when the device refuses (many USB sticks have no eject mechanism).
bool EjectDisk(const BlockDevice& device);

}  // namespace platform
