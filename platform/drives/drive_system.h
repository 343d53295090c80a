// The machine's drives as the service needs them: the mount table, each
// drive's volume label, word of changes, and the eject. One interface, so that
// tests can add and remove drives without root; the system one reads
// /proc/self/mountinfo, the labels with libblkid and the kinds from sysfs.
//
// Failures are reported as false with the thread's last error set.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/drives/drive_type.h"
#include "platform/drives/mounts.h"

namespace platform {

class DriveSystem {
 public:
  virtual ~DriveSystem() = default;

  // Every mount, in the table's order, drives marked (mounts.h). A mount whose
  // device node is gone (a stick pulled without unmounting) is no drive.
  virtual bool ListMounts(std::vector<Mount>& mounts) = 0;
  // True when the device node of `drive` (listed before) is gone.
  virtual bool DeviceGone(const Mount& drive) = 0;
  // The volume label of `drive` (volume_label.h).
  virtual bool ReadLabel(const Mount& drive, std::string& label) = 0;

  // An fd to watch for its priority condition (platform::WatchFor::kPriority),
  // which it has once after every change of the mount table; -1 when there
  // is none and the table must be polled.
  virtual int change_fd() const = 0;

  virtual DriveType TypeOf(const Mount& drive) = 0;
  // One attempt to unmount `drive`; false with ERROR_BUSY while it is in use,
  // ERROR_NOT_READY when it is no longer mounted there as listed.
  virtual bool Unmount(const Mount& drive) = 0;
  // Takes the medium of the unmounted `drive` out; refused (ERROR_DEVICE_IN_USE)
  // while any file system of its disk is still mounted, since ejecting
  // under a mounted file system loses what it has not written yet.
  virtual bool EjectMedium(const Mount& drive) = 0;
};

// The machine's own. Without /proc/self/mountinfo the drives are none and
// ListMounts fails.
std::unique_ptr<DriveSystem> CreateSystemDriveSystem();

}  // namespace platform
