/*
 * Turns stop signals into callback calls on a dedicated thread. BlockStopSignals has to run before
 * other threads start, so that they inherit the mask and the signals stay pending for the
 * signalfd. Start opens that fd and an eventfd, Run waits on both, and the destructor uses the
 * eventfd to end the thread.
 */
#include "platform/stop_signals.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {
namespace {

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) sigaddset(&set, signal);
  return set;
}

}  // namespace

void BlockStopSignals() {
  sigset_t set = StopSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Writing to a closed pipe or socket then fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
}

std::unique_ptr<StopSignalWatcher> StopSignalWatcher::Start(std::function<void(int)> on_signal) {
  sigset_t set = StopSignalSet();
  UniqueFd signals(signalfd(-1, &set, SFD_CLOEXEC));
  UniqueFd shutdown(eventfd(0, EFD_CLOEXEC));
  if (!signals || !shutdown) return nullptr;
  return std::unique_ptr<StopSignalWatcher>(
      new StopSignalWatcher(std::move(signals), std::move(shutdown), std::move(on_signal)));
}

StopSignalWatcher::StopSignalWatcher(UniqueFd signals, UniqueFd shutdown,
                                     std::function<void(int)> on_signal)
    : signals_(std::move(signals)), shutdown_(std::move(shutdown)), on_signal_(std::move(on_signal)) {
  // Started last, since Run uses both descriptors and the callback at once.
  thread_ = std::thread(&StopSignalWatcher::Run, this);
}

StopSignalWatcher::~StopSignalWatcher() {
  uint64_t one = 1;
  while (write(shutdown_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
  thread_.join();
}

void StopSignalWatcher::Run() {
  pollfd fds[2] = {{signals_.get(), POLLIN, 0}, {shutdown_.get(), POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Shutdown is checked first, so a signal arriving together with it is not reported.
    if (fds[1].revents) return;
    signalfd_siginfo info{};
    if (read(signals_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      on_signal_(static_cast<int>(info.ssi_signo));
    }
  }
}

}  // namespace platform
