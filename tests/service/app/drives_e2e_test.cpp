// A real removable drive for the real program: an ext4 image labelled USB1 on
// a loop device, mounted while "kestro interactive" runs. Skipped, with the
// reason, where the machine does not allow that (not root, no loop devices,
// no right to mount).
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/fakes/loop_drive.h"
#include "tests/service/app/kestro_process.h"

namespace {

TEST(KestroDrives, AStickMountedWhileTheServiceRunsIsServedAndThenEjected) {
  TempDir dir;
  const std::string image = dir / "usb.img";
  ASSERT_EQ(MakeExt4Image(image, "USB1"), "");
  const std::string stick = dir / "stick";
  std::filesystem::create_directories(stick);
  std::filesystem::create_directories(dir / "delivered");

  // The files go onto the stick before the service sees it.
  LoopDrive drive(image, stick);
  if (!drive.unavailable().empty()) GTEST_SKIP() << drive.unavailable();
  std::filesystem::create_directories(stick + "/in");
  dir.Write("stick/in/a.txt", "first");
  dir.Write("stick/in/b.txt", "second");
  ASSERT_TRUE(drive.Unmount());

  KestroProcess kestro(dir);
  kestro.Start("\"url\"=\"null\"\n\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroTest\\stick]\n"
               "\"volume\"=\"[USB1]\"\n"
               "\"directory\"=\"in\"\n"
               "\"url\"=\"null\"\n"
               "\"initialdelay\"=dword:00000000\n"
               "\"response200\"=\"move " + dir / "delivered" + "\"\n"
               "\"completionbeeps\"=dword:00000001\n"
               "\"completioneject\"=dword:00000001\n");
  ASSERT_TRUE(drive.Mount()) << drive.unavailable();

  ASSERT_TRUE(kestro.WaitForLog("Drive " + stick + " [USB1] detected!")) << kestro.Log();
  // All done, the service ejects the stick and sees it go.
  ASSERT_TRUE(kestro.WaitForLog("Drive " + stick + " has been removed!")) << kestro.Log();
  EXPECT_TRUE(kestro.WaitForLog("In stick: Stopped monitoring directory " + stick + "/in")) << kestro.Log();
  EXPECT_EQ(kestro.Count("In stick: file 'a.txt' processed"), 1u);
  EXPECT_EQ(kestro.Count("In stick: file 'b.txt' processed"), 1u);
  EXPECT_EQ(ReadFile(dir / "delivered/a.txt"), "first");
  EXPECT_EQ(ReadFile(dir / "delivered/b.txt"), "second");
  EXPECT_FALSE(IsMountPoint(stick));
  EXPECT_TRUE(drive.WaitUntilDetached()) << "the loop device let its image go";
  EXPECT_EQ(kestro.Count("could not be"), 0u) << kestro.Log();
  EXPECT_TRUE(kestro.Stop());
}

}  // namespace
