// What Windows' SCardAccessStartedEvent gives and pcsc-lite lacks: a way to
// wait, without polling, until the PC/SC resource manager may have started.
//
// pcscd (or systemd for it) creates its socket when it starts: the event
// watches the socket's path with inotify, and wakes its waiter when the
// socket appears, is replaced or gets its final mode. A socket left behind
// by a daemon that has gone does not count, except once: a socket that
// already exists when the event is made, or when its directory appears,
// wakes the first wait at once (it may be the one of a daemon that started
// a moment before). The socket is the one pcsc-lite connects to: the
// PCSCLITE_CSOCK_NAME of the environment, else /run/pcscd/pcscd.comm.
//
// Used by one thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/unique_fd.h"

namespace platform {

class SmartCardStartedEvent {
 public:
  enum class Wake { kStarted, kStopped, kTimedOut };

  SmartCardStartedEvent();
  explicit SmartCardStartedEvent(std::string socket_path);
  SmartCardStartedEvent(const SmartCardStartedEvent&) = delete;
  SmartCardStartedEvent& operator=(const SmartCardStartedEvent&) = delete;

  // The socket pcsc-lite connects to.
  static std::string SocketPath();

  // Waits up to `timeout_ms` for the manager to start (kStarted) or for
  // `stop_fd` to become readable (kStopped; it is not read). A watch that
  // cannot be made (no inotify left) lets the wait run to its time limit.
  Wake Wait(int stop_fd, uint32_t timeout_ms);

 private:
  // Watches the deepest directory of the socket's path that exists; true
  // when that changed.
  bool Arm();
  // Reads the waiting events; true when one concerns the socket itself.
  // Forgets a watch whose directory was removed.
  bool ReadEvents();

  const std::string socket_path_;
  const std::string socket_name_;
  UniqueFd inotify_;
  int watch_ = -1;
  std::string watched_;  // the directory of watch_
  bool socket_exists_counts_ = true;
};

}  // namespace platform
