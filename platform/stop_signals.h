// The signals that ask the service to stop: SIGTERM (systemd's stop request)
// and SIGINT (Ctrl+C in the console), read as a file descriptor so that the
// event loop sees them like any other event and the shut-down runs in order
// on the main thread.
//
// The signals must be blocked in every thread, so the first StopSignals is
// made on the main thread before any other thread starts (threads inherit the
// mask); a signal blocked everywhere waits for the fd instead of ending the
// process.
#pragma once

#include "platform/unique_fd.h"

namespace platform {

class StopSignals {
 public:
  // Blocks SIGINT and SIGTERM in the calling thread and opens the signalfd;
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
