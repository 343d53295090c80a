/*
 * Checks the wait for the smart card daemon's socket to appear at its path. The wait ends as
 * started, stopped or timed out. It must notice a socket that is already there, one bound later,
 * one renamed into place, and one in a directory that is made or replaced meanwhile. The tests
 * bind real sockets in a temporary directory, often while another thread is waiting. A last test
 * covers where the path itself comes from.
 */
#include "platform/pcsc/smart_card_started_event.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "platform/threads/event.h"
#include "tests/fakes/temp_dir.h"

namespace {

using Wake = platform::SmartCardStartedEvent::Wake;
constexpr uint32_t kLong = 20000;

// A listening socket bound at `path`, as a daemon makes it.
platform::UniqueFd Listen(const std::string& path) {
  platform::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The + 1 copies the closing zero. sun_path is a fixed array, 108 bytes on Linux, so the path
  // must be short enough for it.
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // bind is what creates the socket file; its directory must exist and the file must not.
  EXPECT_EQ(bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << strerror(errno);
  EXPECT_EQ(listen(fd.get(), 4), 0);
  return fd;
}

class SmartCardStartedEventTest : public ::testing::Test {
 protected:
  int stop_fd() const { return stop->fd(); }

  TempDir dir;
  // The pcscd directory is not made here: each test decides when it appears, if at all.
  std::string socket = dir / "pcscd/pcscd.comm";
  // With manual reset it stays set, so a stop that comes before the wait has begun still ends it.
  std::unique_ptr<platform::Event> stop = platform::Event::Create(platform::Event::ResetMode::kManual, false);
};

TEST_F(SmartCardStartedEventTest, ASocketThatIsThereWakesOnlyTheFirstWait) {
  std::filesystem::create_directories(dir / "pcscd");
  platform::UniqueFd daemon = Listen(socket);
  // Made after the socket, so no later change in the directory can announce it.
  platform::SmartCardStartedEvent event(socket);
  EXPECT_EQ(event.Wait(stop_fd(), kLong), Wake::kStarted);
  // A daemon that went away leaves its socket behind: it must not wake every wait.
  EXPECT_EQ(event.Wait(stop_fd(), 0), Wake::kTimedOut);
}

TEST_F(SmartCardStartedEventTest, ASocketMadeInADirectoryMadeLaterWakesTheWait) {
  platform::SmartCardStartedEvent event(socket);
  // The thread may begin to wait before, between or after the two steps below, and each order has
  // to end in kStarted.
  auto woken = std::async(std::launch::async, [&] { return event.Wait(stop_fd(), kLong); });
  std::filesystem::create_directories(dir / "pcscd");
  platform::UniqueFd daemon = Listen(socket);
  EXPECT_EQ(woken.get(), Wake::kStarted);
}

TEST_F(SmartCardStartedEventTest, OtherFilesBesideTheSocketDoNotWakeIt) {
  std::filesystem::create_directories(dir / "pcscd");
  platform::SmartCardStartedEvent event(socket);
  dir.Write("pcscd/pcscd.pid", "1\n");
  // The new file is there already, so a wait of 0 shows that it does not count as the socket.
  EXPECT_EQ(event.Wait(stop_fd(), 0), Wake::kTimedOut);
  auto woken = std::async(std::launch::async, [&] { return event.Wait(stop_fd(), kLong); });
  platform::UniqueFd daemon = Listen(socket);
  EXPECT_EQ(woken.get(), Wake::kStarted);
}

TEST_F(SmartCardStartedEventTest, ASocketRenamedIntoPlaceWakesTheWait) {
  std::filesystem::create_directories(dir / "pcscd");
  platform::SmartCardStartedEvent event(socket);
  EXPECT_EQ(event.Wait(stop_fd(), 0), Wake::kTimedOut);
  // Bound under another name first, so that no file is ever created at the socket's own path and
  // only the rename brings it there.
  platform::UniqueFd daemon = Listen(socket + ".new");
  std::filesystem::rename(socket + ".new", socket);
  EXPECT_EQ(event.Wait(stop_fd(), kLong), Wake::kStarted);
}

TEST_F(SmartCardStartedEventTest, ASocketDirectoryRemovedAndMadeAgainIsWatchedAgain) {
  std::filesystem::create_directories(dir / "pcscd");
  platform::SmartCardStartedEvent event(socket);
  EXPECT_EQ(event.Wait(stop_fd(), 0), Wake::kTimedOut);
  // The new directory has the same path but is another one, so a watch on the removed directory
  // would see nothing of it.
  std::filesystem::remove(dir / "pcscd");
  std::filesystem::create_directories(dir / "pcscd");
  auto woken = std::async(std::launch::async, [&] { return event.Wait(stop_fd(), kLong); });
  platform::UniqueFd daemon = Listen(socket);
  EXPECT_EQ(woken.get(), Wake::kStarted);
}

TEST_F(SmartCardStartedEventTest, TheStopEndsTheWait) {
  platform::SmartCardStartedEvent event(socket);
  // Without a limit and without a socket, only the stop can end this wait.
  auto woken = std::async(std::launch::async, [&] { return event.Wait(stop_fd(), platform::kInfinite); });
  stop->Set();
  EXPECT_EQ(woken.get(), Wake::kStopped);
}

TEST_F(SmartCardStartedEventTest, TheSocketPathIsPcscLitesOwn) {
  const char* saved = getenv("PCSCLITE_CSOCK_NAME");
  // Copied because changing the environment may invalidate what getenv returned. After this,
  // `saved` only tells whether the variable was set.
  const std::string restore = saved ? saved : "";
  unsetenv("PCSCLITE_CSOCK_NAME");
  EXPECT_EQ(platform::SmartCardStartedEvent::SocketPath(), "/run/pcscd/pcscd.comm");
  setenv("PCSCLITE_CSOCK_NAME", socket.c_str(), 1);
  EXPECT_EQ(platform::SmartCardStartedEvent::SocketPath(), socket);
  // A variable that was unset is unset again, not left as an empty one.
  if (saved) setenv("PCSCLITE_CSOCK_NAME", restore.c_str(), 1); else unsetenv("PCSCLITE_CSOCK_NAME");
}

}  // namespace
