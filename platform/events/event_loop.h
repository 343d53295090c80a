// The service's event loop: the one wait of its main thread.
//
// It stands where Windows has alertable waits: directory changes, UDP
// datagrams, signals and the stop event are file descriptors watched here,
// and their handlers (the former completion routines) run only on the loop's
// thread, only inside Wait, so the service's lists need no locks.
//
// A handler may watch or unwatch any fd, its own included; a registration
// removed during a wait gets no further call in that wait, even when its fd
// was ready. Not thread-safe: one thread owns the loop; other threads wake it
// through an fd it watches (an Event of platform/threads/event.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/events/event_poller.h"

namespace platform {

class EventLoop {
 public:
  using Handler = std::function<void()>;
  using Id = uint64_t;

  enum class WaitResult {
    kTimeout,  // nothing happened
    kEvents,   // at least one handler ran
    kFailed,   // the wait failed (last error set)
  };

  // A loop over the given poller (CreateEpollPoller() when null).
  explicit EventLoop(std::unique_ptr<EventPoller> poller = nullptr);
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Calls `handler` during Wait while `fd` is readable (or, watched for
  // kPriority, has its priority condition). 0, with the last error set, when
  // the fd cannot be watched. The handler must read what made the fd ready,
  // or it is called again at the next wait.
  Id Watch(int fd, Handler handler, WatchFor what = WatchFor::kInput);
  // Unknown ids are ignored. Call it before closing the fd.
  void Unwatch(Id id);

  // Waits up to `timeout_ms` and runs the handlers of the ready fds.
  WaitResult Wait(int timeout_ms);

  bool valid() const { return poller_ != nullptr; }

 private:
  struct Registration {
    int fd;
    Handler handler;
  };

  std::unique_ptr<EventPoller> poller_;
  std::map<Id, Registration> registrations_;
  Id next_id_ = 1;
};

}  // namespace platform
