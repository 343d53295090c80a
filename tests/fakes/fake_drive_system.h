// The machine's drives as a test sets them: mounts added and removed by hand,
// labels that can be read or fail, drive kinds, and unmounts that are busy a
// given number of times. Nothing needs root.
//
//   FakeDriveSystem drives;
//   drives.AddDrive("/media/usb", "USB1");     // a removable drive labelled USB1
//   drives.FailLabel("/media/usb", platform::kErrorNotReady);
//   drives.RemoveMount("/media/usb");          // gone from the table
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/drives/drive_system.h"
#include "platform/base/last_error.h"

class FakeDriveSystem final : public platform::DriveSystem {
 public:
  // A drive at `point` (a new mount id each time), removable unless `type` says otherwise.
  void AddDrive(const std::string& point, const std::string& label,
             platform::DriveType type = platform::DriveType::kRemovable) {
    mounts_.push_back({point, "/dev/fake" + std::to_string(next_id_), next_id_, true});
    ++next_id_;
    drives_[point] = Drive{label, platform::kErrorSuccess, type, false};
  }
  // A mount that is no drive (tmpfs, the root of a container).
  void AddOtherMount(const std::string& point) { mounts_.push_back({point, "tmpfs", next_id_++, false}); }
  void RemoveMount(const std::string& point) {
    std::erase_if(mounts_, [&](const platform::Mount& mount) { return mount.point == point; });
  }
  // Reading the label fails with `error` (kErrorSuccess: it works again).
  void FailLabel(const std::string& point, uint32_t error) { drives_[point].label_error = error; }
  // The device node vanishes while the mount stays (a stick pulled).
  void PullDevice(const std::string& point) { drives_[point].device_gone = true; }
  // The next `times` unmounts of any drive fail with `error`.
  void FailUnmounts(int times, uint32_t error = platform::kErrorBusy) {
    unmount_failures_ = times;
    unmount_error_ = error;
  }
  void FailEject(uint32_t error) { eject_error_ = error; }
  void SetChangeFd(int fd) { change_fd_ = fd; }

  int lists = 0;
  int label_reads = 0;
  int unmount_attempts = 0;
  std::vector<std::string> unmounted;
  std::vector<std::string> ejected;

  bool ListMounts(std::vector<platform::Mount>& mounts) override {
    ++lists;
    mounts = mounts_;
    for (platform::Mount& mount : mounts) {
      if (mount.is_drive && drives_[mount.point].device_gone) mount.is_drive = false;
    }
    return true;
  }
  bool DeviceGone(const platform::Mount& drive) override { return drives_[drive.point].device_gone; }
  bool ReadLabel(const platform::Mount& drive, std::string& label) override {
    ++label_reads;
    const Drive& state = drives_[drive.point];
    if (state.label_error != platform::kErrorSuccess) {
      platform::SetLastError(state.label_error);
      return false;
    }
    label = state.label;
    return true;
  }
  int change_fd() const override { return change_fd_; }
  platform::DriveType TypeOf(const platform::Mount& drive) override { return drives_[drive.point].type; }
  bool Unmount(const platform::Mount& drive) override {
    ++unmount_attempts;
    if (unmount_failures_ > 0) {
      --unmount_failures_;
      platform::SetLastError(unmount_error_);
      return false;
    }
    unmounted.push_back(drive.point);
    RemoveMount(drive.point);
    return true;
  }
  bool EjectMedium(const platform::Mount& drive) override {
    if (eject_error_ != platform::kErrorSuccess) {
      platform::SetLastError(eject_error_);
      return false;
    }
    ejected.push_back(drive.point);
    return true;
  }

 private:
  struct Drive {
    std::string label;
    uint32_t label_error = platform::kErrorSuccess;
    platform::DriveType type = platform::DriveType::kRemovable;
    bool device_gone = false;
  };
  std::vector<platform::Mount> mounts_;
  std::map<std::string, Drive> drives_;
  uint64_t next_id_ = 1;
  int change_fd_ = -1;
  int unmount_failures_ = 0;
  uint32_t unmount_error_ = platform::kErrorBusy;
  uint32_t eject_error_ = platform::kErrorSuccess;
};
