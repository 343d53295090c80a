// End to end through the real "kestro interactive" program: a section that
// watches a temporary directory and delivers to "null", configured in a
// temporary registry store; what happened is read from the service log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/service/app/kestro_process.h"

namespace {

using namespace std::chrono_literals;

class KestroNullDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kestro.Start("\"url\"=\"null\"\n\"recursive\"=dword:00000001\n\"initialdelay\"=dword:00000001\n");
  }

  std::string Log() const { return kestro.Log(); }
  bool WaitForLog(const std::string& text) const { return kestro.WaitForLog(text); }
  size_t Count(const std::string& text) const { return kestro.Count(text); }
  void Pause() const { kestro.Pause(); }
  void Resume() const { kestro.Resume(); }
  std::string Processed(const std::string& name) const { return "In drop: file '" + name + "' processed"; }
  // Writes a file in the watched directory whose time lies `age` seconds back.
  void WriteAged(const std::string& name, int age) {
    dir.Write("in/" + name, "data");
    Backdate(name, age);
  }
  // Sets the time of an entry of the watched directory (of a link itself) `age` seconds back.
  void Backdate(const std::string& name, int age) {
    timespec t[2] = {{time(nullptr) - age, 0}, {time(nullptr) - age, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / ("in/" + name)).c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << name;
  }

  TempDir dir;
  KestroProcess kestro{dir};
};

TEST_F(KestroNullDeliveryTest, FilesAreDeliveredOldestFirstAfterTheInitialDelay) {
  // The order comes from the files' times as the service first sees them, so
  // it must not see a file between its creation and its back-dating: they
  // are there when it starts. Its first scan sees the files of one directory
  // at one time, so those become due together, whatever the machine's load.
  ASSERT_TRUE(kestro.Stop());
  WriteAged("newer.txt", 10);
  WriteAged("older.txt", 100);
  std::filesystem::create_directories(dir / "in/made/later");
  WriteAged("made/later/deep.txt", 5);
  kestro.Restart();
  ASSERT_TRUE(WaitForLog(Processed("made/later/deep.txt"))) << Log();
  std::string log = Log();
  EXPECT_LT(log.find(Processed("older.txt")), log.find(Processed("newer.txt"))) << log;
  EXPECT_LT(log.find(Processed("newer.txt")), log.find(Processed("made/later/deep.txt"))) << log;
  EXPECT_EQ(Count("processed"), 3u) << log;
}

TEST_F(KestroNullDeliveryTest, AFileHeldOpenIsDeliveredOnlyAfterItIsClosed) {
  int writer = open((dir / "in/held.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(WaitForLog("In drop: file 'held.txt' is busy")) << Log();
  EXPECT_EQ(Count(Processed("held.txt")), 0u);
  ASSERT_EQ(write(writer, "done", 4), 4);
  close(writer);
  EXPECT_TRUE(WaitForLog(Processed("held.txt"))) << Log();
}

TEST_F(KestroNullDeliveryTest, FifosAndLinksAreSkippedWithoutBlocking) {
  // Older than the plain file and seen no later, the FIFO and the link come
  // first in the queue: a pass that blocked on either would never deliver it.
  Pause();
  ASSERT_EQ(mkfifo((dir / "in/pipe").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/etc/hostname", (dir / "in/link").c_str()), 0);
  Backdate("pipe", 100);
  Backdate("link", 100);
  WriteAged("after.txt", 1);
  Resume();
  ASSERT_TRUE(WaitForLog(Processed("after.txt"))) << Log();
  EXPECT_EQ(Count(Processed("pipe")), 0u);
  EXPECT_EQ(Count(Processed("link")), 0u);
}

TEST_F(KestroNullDeliveryTest, AnOverflowOfNotificationsLosesNoFile) {
  constexpr int kFiles = 20000;
  // The start's own enumeration first: one that has not run yet would take
  // the overflow's rescan along with it.
  ASSERT_TRUE(WaitForLog("In drop: enumerating directory")) << Log();
  // Stopped, the service reads no events, so the kernel's queue (16384
  // events) overflows for sure.
  Pause();
  for (int i = 0; i < kFiles; ++i) {
    int fd = open((dir / ("in/f" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
  }
  Resume();
  // One file goes out per pass, so the test counts detections: every file is queued.
  EXPECT_TRUE(kestro.WaitForLog("detected new file", kFiles)) << Count("detected new file");
  EXPECT_EQ(Count("detected new file"), static_cast<size_t>(kFiles));
  EXPECT_EQ(Count("In drop: enumerating directory"), 2u) << "the start and the rescan after the overflow";
}

}  // namespace
