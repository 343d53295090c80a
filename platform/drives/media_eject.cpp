/*
 * Unmounts file systems and ejects media through system calls and device ioctls. EjectDisk picks
 * the method from the device description and opens the whole disk's node, not a partition's. The
 * caller must have unmounted the disk's file systems first, as nothing here checks for that.
 */
#include "platform/drives/media_eject.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/loop.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/mount.h>

#include <cerrno>

#include "platform/base/last_error.h"
#include "platform/base/unique_fd.h"

namespace platform {
namespace {

bool Fail(int err) {
  SetLastErrorFromErrno(err);
  return false;
}

// One SCSI command without data.
bool ScsiCommand(int fd, unsigned char (&command)[6]) {
  unsigned char sense[32] = {};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.dxfer_direction = SG_DXFER_NONE;
  io.cmd_len = sizeof(command);
  io.cmdp = command;
  io.mx_sb_len = sizeof(sense);
  io.sbp = sense;
  // Milliseconds, so a command may take ten seconds.
  io.timeout = 10000;
  if (::ioctl(fd, SG_IO, &io) != 0) return Fail(errno);
  // A successful ioctl means only that the command was delivered; the device's own refusal shows
  // up in `info`.
  if ((io.info & SG_INFO_OK_MASK) != SG_INFO_OK) {
    SetLastError(kErrorNotSupported);
    return false;
  }
  return true;
}

bool EjectScsi(const std::string& node) {
  UniqueFd fd(::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  // A device that cannot be opened for writing, such as a write-protected one, gets a second try
  // read-only.
  if (!fd) fd.reset(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return Fail(errno);
  unsigned char allow_medium_removal[6] = {0x1e, 0, 0, 0, 0, 0};
  unsigned char start_stop_unit_eject[6] = {0x1b, 0, 0, 0, 0x02, 0};
  // Removal is allowed first, since a locked medium would make the eject fail; if that command
  // fails, the eject is not sent.
  return ScsiCommand(fd.get(), allow_medium_removal) && ScsiCommand(fd.get(), start_stop_unit_eject);
}

bool EjectCdRom(const std::string& node) {
  // O_NONBLOCK lets the drive be opened even with no readable disc in it.
  UniqueFd fd(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return Fail(errno);
  ::ioctl(fd.get(), CDROM_LOCKDOOR, 0);
  // The result of unlocking the door is ignored; the eject alone decides.
  if (::ioctl(fd.get(), CDROMEJECT, 0) != 0) return Fail(errno);
  return true;
}

bool DetachLoop(const std::string& node) {
  UniqueFd fd(::open(node.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return Fail(errno);
  // ENXIO: the unmount has detached it already (a loop set up to clear itself).
  if (::ioctl(fd.get(), LOOP_CLR_FD, 0) != 0 && errno != ENXIO) return Fail(errno);
  return true;
}

}  // namespace

bool UnmountOnce(const std::string& mount_point) {
  // Without MNT_DETACH a busy file system gives an error instead of being detached lazily while
  // still in use.
  if (::umount2(mount_point.c_str(), UMOUNT_NOFOLLOW) != 0) return Fail(errno);
  return true;
}

bool EjectDisk(const BlockDevice& device) {
  // Fixed and unknown devices are refused before a node is opened.
  if (device.type != DriveType::kRemovable && device.type != DriveType::kCdRom) {
    SetLastError(kErrorInvalidFunction);
    return false;
  }
  const std::string node = "/dev/" + device.disk;
  switch (device.eject) {
    case EjectBy::kNothing: return true;
    case EjectBy::kCdEject: return EjectCdRom(node);
    case EjectBy::kScsiEject: return EjectScsi(node);
    case EjectBy::kLoopDetach: return DetachLoop(node);
  }
  return true;
}

}  // namespace platform
