/*
 * Keeps one epoll instance: Add stores the caller's token in the event data, and Poll copies the
 * tokens of ready fds back out. Without EPOLLET the watch is level-triggered, so an fd left unread
 * is reported again.
 */
#include <sys/epoll.h>

#include <cerrno>

#include "platform/events/event_poller.h"
#include "platform/base/last_error.h"
#include "platform/base/unique_fd.h"

namespace platform {
namespace {

class EpollPoller final : public EventPoller {
 public:
  explicit EpollPoller(UniqueFd epoll) : epoll_(std::move(epoll)) {}

  bool Add(int fd, uint64_t token, WatchFor what) override {
    epoll_event event{};
    event.events = what == WatchFor::kPriority ? EPOLLPRI : EPOLLIN;
    event.data.u64 = token;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) == 0) return true;
    SetLastErrorFromErrno(errno);
    return false;
  }

  void Remove(int fd) override { ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr); }

  bool Poll(int timeout_ms, std::vector<uint64_t>& ready) override {
    ready.clear();
    epoll_event events[64];
    // One call returns at most 64 events: with 70 fds ready, 6 wait for a later Poll.
    const int n = ::epoll_wait(epoll_.get(), events, 64, timeout_ms);
    if (n < 0) {
      // A signal ended the wait early; ready is already empty, so this looks like a time-out to
      // the caller.
      if (errno == EINTR) return true;
      SetLastErrorFromErrno(errno);
      return false;
    }
    for (int i = 0; i < n; ++i) ready.push_back(events[i].data.u64);
    return true;
  }

 private:
  UniqueFd epoll_;
};

}  // namespace

std::unique_ptr<EventPoller> CreateEpollPoller() {
  UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
  if (!epoll) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  return std::make_unique<EpollPoller>(std::move(epoll));
}

}  // namespace platform
