/*
 * Runs a thread that polls the signal descriptor and a private eventfd, and calls the callback for
 * each signal taken. The destructor writes the eventfd to end the loop, then joins.
 */
#include "platform/service/stop_signal_watcher.h"

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/base/last_error.h"

namespace platform {

std::unique_ptr<StopSignalWatcher> StopSignalWatcher::Start(StopSignals& signals,
                                                            std::function<void(int)> on_signal) {
  if (!signals.valid()) return nullptr;
  UniqueFd shutdown(eventfd(0, EFD_CLOEXEC));
  if (!shutdown) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  return std::unique_ptr<StopSignalWatcher>(new StopSignalWatcher(signals, std::move(shutdown), std::move(on_signal)));
}

StopSignalWatcher::StopSignalWatcher(StopSignals& signals, UniqueFd shutdown, std::function<void(int)> on_signal)
    : signals_(signals), shutdown_(std::move(shutdown)), on_signal_(std::move(on_signal)) {
  // Started in the body, once all the members that Run uses are initialised.
  thread_ = std::thread(&StopSignalWatcher::Run, this);
}

StopSignalWatcher::~StopSignalWatcher() {
  uint64_t one = 1;
  while (write(shutdown_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
  // Waits for a running callback, so the watcher must not be destroyed from inside its own
  // callback.
  thread_.join();
}

void StopSignalWatcher::Run() {
  pollfd fds[2] = {{signals_.fd(), POLLIN, 0}, {shutdown_.get(), POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Shutdown is tested first: once it is signalled, no further callback begins.
    if (fds[1].revents) return;
    if (int signal = signals_.Take()) on_signal_(signal);
  }
}

}  // namespace platform
