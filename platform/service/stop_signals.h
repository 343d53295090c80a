// The signals that ask the service to stop: SIGTERM (systemd's stop request)
// and, from the console, SIGINT (Ctrl+C), SIGQUIT (Ctrl+\) and SIGHUP (the
// terminal closed), read as a file descriptor so that the shut-down runs in
// order instead of the process ending where it stands.
//
// The signals must be blocked in every thread, so the first StopSignals is
// made on the main thread before any other thread starts (threads inherit the
// mask); a signal blocked everywhere waits for the fd instead of ending the
// process.
#pragma once

#include "platform/base/unique_fd.h"

namespace platform {

class StopSignals {
 public:
  // Blocks the stop signals in the calling thread and opens the signalfd;
  // valid() is false, with the last error set, when it cannot be opened. The
  // destructor leaves the signals blocked: a late signal stays pending rather
  // than killing a process that is shutting down in order.
  StopSignals();

  bool valid() const { return static_cast<bool>(fd_); }
  int fd() const { return fd_.get(); }

  // The pending stop signal's number, taken from the fd; 0 when none is pending.
  int Take();

 private:
  UniqueFd fd_;
};

}  // namespace platform
