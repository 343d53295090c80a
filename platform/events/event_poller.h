// The operating system's readiness wait behind the service's event loop: one
// small interface, one file per mechanism (epoll on Linux), so the loop's
// dispatching can be tested with a scripted poller.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// What an fd is watched for: data to read, or a priority condition, which is
// how the kernel says that a file of /proc such as /proc/self/mountinfo
// changed (that file is always readable).
enum class WatchFor { kInput, kPriority };

class EventPoller {
 public:
  virtual ~EventPoller() = default;
  // Watches `fd` for `what`; `token` comes back from Poll when it is ready.
  // False, with the last error set, when the fd cannot be watched.
  virtual bool Add(int fd, uint64_t token, WatchFor what) = 0;
  // Stops watching `fd` (before it is closed).
  virtual void Remove(int fd) = 0;
  // Waits up to `timeout_ms` (0: do not wait) and sets `ready` to the tokens
  // of the ready fds; empty on a time-out or an interrupted wait. False,
  // with the last error set, when the wait itself failed.
  virtual bool Poll(int timeout_ms, std::vector<uint64_t>& ready) = 0;
};

// The epoll poller; null, with the last error set, when none can be made.
std::unique_ptr<EventPoller> CreateEpollPoller();

}  // namespace platform
