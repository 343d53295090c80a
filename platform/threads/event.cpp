#include "platform/threads/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/base/last_error.h"

namespace platform {

std::unique_ptr<Event> Event::Create(ResetMode mode, bool initially_set) {
  UniqueFd fd(::eventfd(initially_set ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!fd) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  return std::unique_ptr<Event>(new Event(mode, std::move(fd), initially_set));
}

// The counter only ever holds 0 or a small positive number: being above zero
// is "set", and one read takes all of it back to zero.
bool Event::Set() {
  if (set_.exchange(true, std::memory_order_acq_rel)) return true;
  const uint64_t one = 1;
  if (::write(fd_.get(), &one, sizeof one) == sizeof one) return true;
  SetLastErrorFromErrno(errno);
  set_.store(false, std::memory_order_release);  // nothing was set
  return false;
}

bool Event::Reset() {
  uint64_t value;
  if (::read(fd_.get(), &value, sizeof value) == sizeof value || errno == EAGAIN) {
    NoteTaken();
    return true;
  }
  SetLastErrorFromErrno(errno);
  return false;
}

WaitResult Event::Wait(const Deadline& deadline) {
  // Taking a set auto-reset event without waiting is one read, not a poll
  // and a read: a thread that polled the descriptor itself takes it so.
  if (mode_ == ResetMode::kAuto && deadline.HasPassed()) {
    uint64_t value;
    if (::read(fd_.get(), &value, sizeof value) == sizeof value) {
      NoteTaken();
      return WaitResult::kAcquired;
    }
    if (errno == EAGAIN) return WaitResult::kTimeout;
    SetLastErrorFromErrno(errno);
    return WaitResult::kFailed;
  }
  for (;;) {
    pollfd readable{fd_.get(), POLLIN, 0};
    int ready = ::poll(&readable, 1, deadline.PollTimeoutMs());
    if (ready < 0 && errno != EINTR) {
      SetLastErrorFromErrno(errno);
      return WaitResult::kFailed;
    }
    if (ready > 0) {
      if (mode_ == ResetMode::kManual) return WaitResult::kAcquired;
      uint64_t value;
      if (::read(fd_.get(), &value, sizeof value) == sizeof value) {
        NoteTaken();
        return WaitResult::kAcquired;
      }
      if (errno != EAGAIN) {
        SetLastErrorFromErrno(errno);
        return WaitResult::kFailed;
      }
      // Another waiter took it first: wait on with what is left.
    }
    if (deadline.HasPassed()) return WaitResult::kTimeout;
  }
}

}  // namespace platform
