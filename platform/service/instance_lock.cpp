/*
 * Takes an exclusive lock on a file in the constructor and records the outcome as a state; the
 * lock lasts as long as the descriptor stays open.
 */
#include "platform/service/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/base/last_error.h"

namespace platform {

InstanceLock::InstanceLock(const std::string& path) {
  fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd_) {
    SetLastErrorFromErrno(errno);
    return;
  }
  int result;
  do {
    result = ::flock(fd_.get(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    state_ = State::kHeld;
  } else if (errno == EWOULDBLOCK) {
    // Someone else holds the lock, so the descriptor has no further use.
    state_ = State::kTaken;
    fd_.reset();
  } else {
    SetLastErrorFromErrno(errno);
  }
}

}  // namespace platform
