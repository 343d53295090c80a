// Keeps two processes from running one thing at once: an exclusive,
// non-blocking flock() on a lock file, held for the life of the object (the
// kernel lets go of it however the process ends, so no stale lock remains).
// The lock file is created 0600 when missing and never removed: removing it
// would let a third process lock a new file while the second holds the old.
#pragma once

#include <string>

#include "platform/base/unique_fd.h"

namespace platform {

class InstanceLock {
 public:
  enum class State {
    kHeld,         // this object holds the lock
    kTaken,        // another process (or object) holds it
    kUnavailable,  // the lock file cannot be opened; the last error says why
  };

  explicit InstanceLock(const std::string& path);
  State state() const { return state_; }

 private:
  UniqueFd fd_;
  State state_ = State::kUnavailable;
};

}  // namespace platform
