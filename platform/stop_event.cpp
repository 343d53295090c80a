/*
 * Keeps a flag in a non-blocking eventfd: writes raise its counter, and a zero-timeout poll tests
 * it without consuming it.
 */
#include "platform/stop_event.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>

#include "platform/last_error.h"

namespace platform {

StopEvent::StopEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!fd_) SetLastErrorFromErrno(errno);
}

void StopEvent::Set() {
  const uint64_t one = 1;
  // The counter only grows: a full counter is still set.
  [[maybe_unused]] ssize_t ignored = ::write(fd_.get(), &one, sizeof one);
}

bool StopEvent::IsSet() const {
  pollfd p{fd_.get(), POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

void StopEvent::Reset() {
  // One read takes the whole count, so three Set calls are cleared together.
  uint64_t count = 0;
  [[maybe_unused]] ssize_t ignored = ::read(fd_.get(), &count, sizeof count);
}

}  // namespace platform
