// The machine's own drives, with a real ext4 file system on a loop device;
// skipped, with the reason, where the machine does not allow that (not root,
// no loop devices, no right to mount).
#include "platform/drives/drive_system.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/base/last_error.h"
#include "tests/fakes/loop_drive.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Waits up to five seconds for the change fd's priority condition.
bool TableChanged(int fd) {
  // poll also returns 1 for an error or hang-up alone, so the priority bit is tested too. A
  // timeout gives 0 and a failed or interrupted poll -1; both count as no change.
  pollfd entry{fd, POLLPRI, 0};
  return poll(&entry, 1, 5000) == 1 && (entry.revents & POLLPRI) != 0;
}

// The result points into `mounts`, so it holds only while that vector lives and is not refilled.
// The whole mount point must match; nullptr means no entry does.
const platform::Mount* Find(const std::vector<platform::Mount>& mounts, const std::string& point) {
  auto it = std::find_if(mounts.begin(), mounts.end(), [&](const platform::Mount& m) { return m.point == point; });
  return it == mounts.end() ? nullptr : &*it;
}

TEST(SystemDrives, ALoopDriveFromMountToEject) {
  TempDir dir;
  const std::string image = dir / "usb.img";
  ASSERT_EQ(MakeExt4Image(image, "KTEST1"), "");
  const std::string mount_point = dir / "usb stick";  // a blank, escaped in the table
  std::filesystem::create_directory(mount_point);

  // Made before the loop drive, so that the mount happens while the change fd is already open and
  // can be seen there as a change.
  std::unique_ptr<platform::DriveSystem> drives = platform::CreateSystemDriveSystem();
  ASSERT_GE(drives->change_fd(), 0);
  LoopDrive drive(image, mount_point);
  if (!drive.unavailable().empty()) GTEST_SKIP() << drive.unavailable();
  EXPECT_TRUE(TableChanged(drives->change_fd())) << "the mount is word of a change";

  std::vector<platform::Mount> mounts;
  ASSERT_TRUE(drives->ListMounts(mounts));
  // The table is not listed again below, so after the unmount `usb` still holds the old mount
  // point and device for the second Unmount and for EjectMedium.
  const platform::Mount* usb = Find(mounts, mount_point);
  ASSERT_NE(usb, nullptr);
  EXPECT_TRUE(usb->is_drive);
  EXPECT_EQ(usb->device, drive.device());
  EXPECT_FALSE(drives->DeviceGone(*usb));
  std::string label;
  ASSERT_TRUE(drives->ReadLabel(*usb, label));
  EXPECT_EQ(label, "KTEST1");
  EXPECT_EQ(drives->TypeOf(*usb), platform::DriveType::kRemovable) << "a loop device holds an image, like a stick";

  {
    // A file held open keeps the file system busy, and its medium in.
    const int held = open((mount_point + "/held").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    EXPECT_FALSE(drives->Unmount(*usb));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorBusy);
    // Closed before the next Unmount, which would otherwise find the file system busy again. The
    // two checks above are EXPECTs, which do not leave the test, so the close is reached even when
    // they fail.
    close(held);
  }
  ASSERT_TRUE(drives->Unmount(*usb)) << platform::GetLastError();
  EXPECT_TRUE(TableChanged(drives->change_fd()));
  EXPECT_FALSE(IsMountPoint(mount_point));
  EXPECT_FALSE(drives->Unmount(*usb)) << "not there any more";
  EXPECT_EQ(platform::GetLastError(), platform::kErrorNotReady);
  ASSERT_TRUE(drives->EjectMedium(*usb)) << platform::GetLastError();
  EXPECT_TRUE(drive.WaitUntilDetached()) << "ejected: the image is detached";
}

TEST(SystemDrives, AMediumStillMountedElsewhereIsNotEjected) {
  TempDir dir;
  const std::string image = dir / "usb.img";
  ASSERT_EQ(MakeExt4Image(image, "KTEST1"), "");
  std::filesystem::create_directory(dir / "first");
  std::filesystem::create_directory(dir / "second");
  // Declared after `dir` and so destroyed before it, while the image and mount points still have
  // their directory.
  LoopDrive drive(image, dir / "first");
  if (!drive.unavailable().empty()) GTEST_SKIP() << drive.unavailable();
  ASSERT_TRUE(platform::RunProcess({"/usr/bin/mount", "--bind", dir / "first", dir / "second"}, 30000).Succeeded());

  std::unique_ptr<platform::DriveSystem> drives = platform::CreateSystemDriveSystem();
  std::vector<platform::Mount> mounts;
  ASSERT_TRUE(drives->ListMounts(mounts));
  const platform::Mount* first = Find(mounts, dir / "first");
  const platform::Mount* second = Find(mounts, dir / "second");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->is_drive);
  EXPECT_FALSE(second->is_drive) << "the same medium again";

  // Takes away only the mount at "first"; the bind mount at "second" keeps the file system in use.
  // The eject must therefore fail and leave the image attached, although the entry passed to it is
  // no longer mounted.
  ASSERT_TRUE(drives->Unmount(*first));
  EXPECT_FALSE(drives->EjectMedium(*first));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorDeviceInUse);
  EXPECT_TRUE(drive.Attached());
  ASSERT_TRUE(platform::RunProcess({"/usr/bin/umount", dir / "second"}, 30000).Succeeded());
}

}  // namespace
