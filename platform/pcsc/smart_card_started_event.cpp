#include "platform/pcsc/smart_card_started_event.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/files/path_parts.h"
#include "platform/time/deadline.h"

namespace platform {
namespace {

constexpr const char* kDefaultSocket = "/run/pcscd/pcscd.comm";
// A daemon binds its socket, listens, then sets its mode; systemd and tools
// may rename a ready socket into place.
constexpr uint32_t kEvents = IN_CREATE | IN_MOVED_TO | IN_ATTRIB;

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string SmartCardStartedEvent::SocketPath() {
  const char* configured = getenv("PCSCLITE_CSOCK_NAME");
  return configured != nullptr && configured[0] != '\0' ? configured : kDefaultSocket;
}

SmartCardStartedEvent::SmartCardStartedEvent() : SmartCardStartedEvent(SocketPath()) {}

SmartCardStartedEvent::SmartCardStartedEvent(std::string socket_path)
    : socket_path_(std::move(socket_path)),
      socket_name_(BaseNameOf(socket_path_)),
      inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

bool SmartCardStartedEvent::Arm() {
  if (!inotify_) return false;
  // A directory made between the look and the new watch sends that watch no
  // event, so look again until the watched directory is still the deepest.
  bool changed = false;
  for (;;) {
    std::string directory = DirectoryOf(socket_path_);
    while (!Exists(directory) && DirectoryOf(directory) != directory) directory = DirectoryOf(directory);
    if (directory == watched_) return changed;
    if (watch_ >= 0) inotify_rm_watch(inotify_.get(), watch_);
    watch_ = inotify_add_watch(inotify_.get(), directory.c_str(), kEvents | IN_ONLYDIR);
    watched_ = directory;
    changed = true;
  }
}

bool SmartCardStartedEvent::ReadEvents() {
  alignas(inotify_event) char buffer[4096];
  bool socket_changed = false;
  for (;;) {
    const ssize_t length = read(inotify_.get(), buffer, sizeof buffer);
    if (length <= 0) return socket_changed;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && socket_name_ == event->name) socket_changed = true;
      // The watched directory went away: the next Arm watches what is left.
      if ((event->mask & IN_IGNORED) && event->wd == watch_) {
        watch_ = -1;
        watched_.clear();
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

SmartCardStartedEvent::Wake SmartCardStartedEvent::Wait(int stop_fd, uint32_t timeout_ms) {
  const Deadline deadline(timeout_ms);
  for (;;) {
    // A directory that appeared may already hold the socket.
    if (Arm()) socket_exists_counts_ = true;
    const bool watching_socket_directory = watched_ == DirectoryOf(socket_path_);
    if (watching_socket_directory && socket_exists_counts_ && Exists(socket_path_)) {
      socket_exists_counts_ = false;
      return Wake::kStarted;
    }
    socket_exists_counts_ = false;
    pollfd fds[2] = {{stop_fd, POLLIN, 0}, {inotify_.get(), POLLIN, 0}};
    const int ready = poll(fds, inotify_ ? 2 : 1, deadline.PollTimeoutMs());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Wake::kTimedOut;
    if (fds[0].revents != 0) return Wake::kStopped;
    if (ReadEvents() && watching_socket_directory) return Wake::kStarted;
  }
}

}  // namespace platform
