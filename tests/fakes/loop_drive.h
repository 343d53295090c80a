// Real drives for tests: an ext4 file system made in an image file, and (as
// root, where the machine has loop devices) that image attached to a loop
// device and mounted, as a USB stick would be.
//
//   ASSERT_EQ(MakeExt4Image(image, "USB1"), "");
//   LoopDrive drive(image, mount_point);
//   if (!drive.unavailable().empty()) GTEST_SKIP() << drive.unavailable();
//
// The drive is unmounted (lazily, should a test have failed with a file open)
// and detached at the end of the test.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <string>
#include <vector>

#include "platform/drives/mount_info.h"
#include "platform/process/process_run.h"
#include "platform/files/text_file.h"

namespace loop_drive_internal {

inline platform::ProcessResult Run(const std::vector<std::string>& argv) { return platform::RunProcess(argv, 30000); }

inline std::string Why(const std::string& what, const platform::ProcessResult& result) {
  return what + " failed (exit " + std::to_string(result.exit_code) + "): " + result.output;
}

}  // namespace loop_drive_internal

// Makes a 4 MB ext4 image at `path` with `label` (none when null); "" on
// success, else what went wrong.
inline std::string MakeExt4Image(const std::string& path, const char* label) {
  std::vector<std::string> argv = {"/usr/sbin/mkfs.ext4", "-q", "-F"};
  if (label != nullptr) argv.insert(argv.end(), {"-L", label});
  argv.insert(argv.end(), {path, "4M"});
  const platform::ProcessResult made = loop_drive_internal::Run(argv);
  return made.Succeeded() ? "" : loop_drive_internal::Why("mkfs.ext4 (package e2fsprogs)", made);
}

// True when `mount_point` is in this process's mount table.
inline bool IsMountPoint(const std::string& mount_point) {
  std::string text;
  if (!platform::ReadTextFile("/proc/self/mountinfo", text)) return false;
  for (const platform::MountInfoEntry& entry : platform::ParseMountInfo(text)) {
    if (entry.mount_point == mount_point) return true;
  }
  return false;
}

class LoopDrive {
 public:
  // Attaches `image` to a free loop device and mounts it at `mount_point`
  // (which must exist); unavailable() says why when that cannot be done here.
  LoopDrive(const std::string& image, const std::string& mount_point) : mount_point_(mount_point) {
    char resolved[PATH_MAX];
    image_ = realpath(image.c_str(), resolved) != nullptr ? resolved : image;
    if (geteuid() != 0) {
      why_ = "needs root to attach and mount a loop device";
      return;
    }
    struct stat status;
    if (stat("/dev/loop-control", &status) != 0) {
      why_ = "this machine has no loop devices (/dev/loop-control)";
      return;
    }
    const platform::ProcessResult attached =
        loop_drive_internal::Run({"/usr/sbin/losetup", "--find", "--show", image});
    if (!attached.Succeeded()) {
      why_ = loop_drive_internal::Why("losetup", attached);
      return;
    }
    device_ = attached.output.substr(0, attached.output.find('\n'));
    if (!Mount()) why_ = "cannot mount " + device_ + ": " + why_;
  }
  ~LoopDrive() {
    if (device_.empty()) return;
    if (IsMountPoint(mount_point_)) loop_drive_internal::Run({"/usr/bin/umount", "--lazy", mount_point_});
    // An eject may have freed the device already, and a test running beside
    // this one may have attached its own image to the same number since:
    // detaching that would pull the drive from under the other test.
    if (HoldsOurImage()) loop_drive_internal::Run({"/usr/sbin/losetup", "--detach", device_});
  }
  LoopDrive(const LoopDrive&) = delete;
  LoopDrive& operator=(const LoopDrive&) = delete;

  const std::string& unavailable() const { return why_; }
  const std::string& device() const { return device_; }

  bool Mount() {
    const platform::ProcessResult mounted = loop_drive_internal::Run({"/usr/bin/mount", device_, mount_point_});
    if (!mounted.Succeeded()) why_ = loop_drive_internal::Why("mount", mounted);
    return mounted.Succeeded();
  }
  bool Unmount() { return loop_drive_internal::Run({"/usr/bin/umount", mount_point_}).Succeeded(); }
  // True while the loop device still has its image (an eject detaches it).
  bool Attached() const {
    return !device_.empty() && access(("/sys/block/" + device_.substr(device_.rfind('/') + 1) + "/loop").c_str(), F_OK) == 0;
  }
  // The kernel detaches a loop device once nobody has it open: a program that
  // probes block devices (another test's service reading labels) may hold it
  // for a moment. True once it is detached; false after five seconds.
  bool WaitUntilDetached() const {
    for (int i = 0; i < 250 && Attached(); ++i) usleep(20000);
    return !Attached();
  }
  // True while the loop device is backed by this drive's image file.
  bool HoldsOurImage() const {
    std::string backing;
    if (device_.empty()) return false;
    if (!platform::ReadTextFile("/sys/block/" + device_.substr(device_.rfind('/') + 1) + "/loop/backing_file", backing))
      return false;
    while (!backing.empty() && backing.back() == '\n') backing.pop_back();
    return backing == image_ || backing == image_ + " (deleted)";
  }

 private:
  std::string image_;
  std::string mount_point_;
  std::string device_;
  std::string why_;
};
