/*
 * Implements the drive interface on the running system by joining the mount table, device nodes,
 * labels and eject commands. Each listing reads the table afresh and strikes out drives whose node
 * is no longer a block device. Unmount and EjectMedium list again before they act, because the
 * caller's Mount may be out of date.
 */
#include "platform/drives/drive_system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/drives/media_eject.h"
#include "platform/drives/mount_info.h"
#include "platform/drives/volume_label.h"
#include "platform/base/last_error.h"
#include "platform/files/text_file.h"
#include "platform/base/unique_fd.h"

namespace platform {
namespace {

constexpr const char* kMountInfo = "/proc/self/mountinfo";

bool IsBlockDevice(const std::string& node) {
  struct stat status;
  return ::stat(node.c_str(), &status) == 0 && S_ISBLK(status.st_mode);
}

class SystemDriveSystem final : public DriveSystem {
 public:
  // This descriptor stays open only to be watched for changes; ListMounts reads the table by path.
  SystemDriveSystem() : changes_(::open(kMountInfo, O_RDONLY | O_CLOEXEC)) {}

  bool ListMounts(std::vector<Mount>& mounts) override {
    std::string text;
    if (!ReadTextFile(kMountInfo, text)) return false;
    mounts = MountsFromInfo(ParseMountInfo(text));
    for (Mount& mount : mounts) {
      if (mount.is_drive && !IsBlockDevice(mount.device)) mount.is_drive = false;
    }
    return true;
  }

  bool DeviceGone(const Mount& drive) override { return !IsBlockDevice(drive.device); }

  bool ReadLabel(const Mount& drive, std::string& label) override { return ReadVolumeLabel(drive.device, label); }

  int change_fd() const override { return changes_.get(); }

  DriveType TypeOf(const Mount& drive) override { return DescribeDeviceNode(drive.device).type; }

  bool Unmount(const Mount& drive) override {
    // The point may hold another mount by now: unmounting would take that one.
    std::vector<Mount> mounts;
    if (!ListMounts(mounts)) return false;
    const Mount* now = FindMountOf(drive.point, mounts);
    // FindMountOf gives the deepest mount holding the path, so once "/media/stick" is unmounted it
    // may return "/". Comparing the point catches that, and the id catches another mount at the
    // same point.
    if (now == nullptr || now->id != drive.id || now->point != drive.point) {
      SetLastError(kErrorNotReady);
      return false;
    }
    return UnmountOnce(drive.point);
  }

  bool EjectMedium(const Mount& drive) override {
    const BlockDevice device = DescribeDeviceNode(drive.device);
    if (device.type == DriveType::kUnknown) return false;
    std::vector<Mount> mounts;
    if (!ListMounts(mounts)) return false;
    for (const Mount& mount : mounts) {
      // Whole disks are compared, so a mounted sdb2 blocks the eject of sdb1. Each /dev/ source
      // counts, not just those marked is_drive, as a bind mount keeps its file system in use too.
      if (mount.device.rfind("/dev/", 0) == 0 && DescribeDeviceNode(mount.device).disk == device.disk) {
        SetLastError(kErrorDeviceInUse);
        return false;
      }
    }
    return EjectDisk(device);
  }

 private:
  UniqueFd changes_;
};

}  // namespace

std::unique_ptr<DriveSystem> CreateSystemDriveSystem() { return std::make_unique<SystemDriveSystem>(); }

}  // namespace platform
