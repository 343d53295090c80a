/*
 * Turns readiness into handler calls: Watch gives the poller a fresh id as token, Poll returns the
 * ids of ready fds, and Wait looks each one up in registrations_ before calling its handler. Ids
 * are not reused, so a stale one cannot reach a later registration.
 */
#include "platform/events/event_loop.h"

#include "platform/base/last_error.h"

namespace platform {

EventLoop::EventLoop(std::unique_ptr<EventPoller> poller)
    : poller_(poller ? std::move(poller) : CreateEpollPoller()) {}

EventLoop::Id EventLoop::Watch(int fd, Handler handler, WatchFor what) {
  if (!poller_) return 0;
  const Id id = next_id_++;
  if (!poller_->Add(fd, id, what)) return 0;
  registrations_.emplace(id, Registration{fd, std::move(handler)});
  return id;
}

void EventLoop::Unwatch(Id id) {
  auto it = registrations_.find(id);
  if (it == registrations_.end()) return;
  poller_->Remove(it->second.fd);
  registrations_.erase(it);
}

EventLoop::WaitResult EventLoop::Wait(int timeout_ms) {
  if (!poller_) {
    SetLastError(kErrorInvalidHandle);
    return WaitResult::kFailed;
  }
  std::vector<uint64_t> ready;
  if (!poller_->Poll(timeout_ms, ready)) return WaitResult::kFailed;
  bool ran = false;
  for (uint64_t id : ready) {
    auto it = registrations_.find(id);
    if (it == registrations_.end()) continue;  // unwatched by an earlier handler
    // The copy keeps the function alive while it runs: Unwatch from inside the handler erases the
    // map entry that holds the original.
    const Handler handler = it->second.handler;  // it may unwatch itself
    handler();
    ran = true;
  }
  return ran ? WaitResult::kEvents : WaitResult::kTimeout;
}

}  // namespace platform
