// End to end through the real "kestro interactive" program: a section that
// watches a temporary directory and delivers to "null", configured in a
// temporary registry store; what happened is read from the service log.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/temp_dir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

class KestroNullDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir / "in");
    std::ofstream(dir / "config.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroTest]\n"
        << "\"Logfile\"=\"" << (dir / "kestro.log") << "\"\n"
        << "\"Loglevel\"=dword:00000005\n\n"
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroTest\\drop]\n"
        << "\"directory\"=\"" << (dir / "in") << "\"\n"
        << "\"url\"=\"null\"\n"
        << "\"recursive\"=dword:00000001\n"
        << "\"initialdelay\"=dword:00000001\n";
    std::string config = "KESTRO_REGISTRY_CONFIG=" + (dir / "config.reg");
    std::string state = "KESTRO_REGISTRY_STATE=" + (dir / "state.reg");
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    env.push_back(config.data());
    env.push_back(state.data());
    env.push_back(nullptr);
    const char* argv[] = {KESTRO_BINARY, "interactive", "KestroTest", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&pid_, KESTRO_BINARY, &actions, nullptr, const_cast<char**>(argv), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(WaitForLog("monitoring directory")) << Log();
  }

  void TearDown() override {
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);  // a test that failed while the service was paused
    kill(pid_, SIGINT);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  std::string Log() const { return ReadFile(dir / "kestro.log"); }
  bool WaitForLog(const std::string& text, std::chrono::seconds limit = 10s) const {
    return WaitFor([&] { return Log().find(text) != std::string::npos; }, limit);
  }
  static bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  size_t Count(const std::string& text) const {
    std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  std::string Processed(const std::string& name) const { return "In drop: file '" + name + "' processed"; }
  // Stops the service and waits until it is stopped: what the test prepares
  // meanwhile reaches it complete and in one go once it is resumed.
  void Pause() const {
    ASSERT_EQ(kill(pid_, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid_, &status, WUNTRACED), pid_);
    ASSERT_TRUE(WIFSTOPPED(status));
  }
  void Resume() const { ASSERT_EQ(kill(pid_, SIGCONT), 0); }
  // A file becomes due whole seconds after the second in which the service
  // saw it. Resumed as a second begins, the service sees all that waited
  // within that second, so those files become due together.
  void ResumeAsASecondBegins() const {
    std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(std::chrono::system_clock::now()));
    Resume();
  }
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
  pid_t pid_ = -1;
};

TEST_F(KestroNullDeliveryTest, FilesAreDeliveredOldestFirstAfterTheInitialDelay) {
  // The order comes from the files' times as the service first sees them, so
  // it must not see a file between its creation and its back-dating.
  Pause();
  WriteAged("newer.txt", 10);
  WriteAged("older.txt", 100);
  std::filesystem::create_directories(dir / "in/made/later");
  WriteAged("made/later/deep.txt", 5);
  ResumeAsASecondBegins();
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
  // Stopped, the service reads no events, so the kernel's queue (16384
  // events) overflows for sure.
  Pause();
  for (int i = 0; i < kFiles; ++i) {
    int fd = open((dir / ("in/f" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
  }
  Resume();
  // One file goes out per pass, so the test counts detections: every file is queued.
  EXPECT_TRUE(WaitFor([&] { return Count("detected new file") >= kFiles; }, 20s)) << Count("detected new file");
  EXPECT_EQ(Count("detected new file"), static_cast<size_t>(kFiles));
  EXPECT_EQ(Count("In drop: enumerating directory"), 2u) << "the start and the rescan after the overflow";
}

}  // namespace
