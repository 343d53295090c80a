// A manual-reset event that wakes an event loop: set from any thread or from
// a signal handler, seen by the loop's thread as a readable fd.
#pragma once

#include "platform/unique_fd.h"

namespace platform {

class StopEvent {
 public:
  // valid() is false, with the last error set, when no eventfd can be made.
  StopEvent();

  bool valid() const { return static_cast<bool>(fd_); }
  // Readable while the event is set.
  int fd() const { return fd_.get(); }

  // Thread-safe and async-signal-safe.
  void Set();
  bool IsSet() const;
  void Reset();

 private:
  UniqueFd fd_;
};

}  // namespace platform
