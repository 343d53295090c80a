/*
 * Blocks the stop signals and opens a signalfd on which they can be polled and taken one at a
 * time.
 */
#include "platform/service/stop_signals.h"

#include <signal.h>
#include <sys/signalfd.h>

#include <cerrno>

#include "platform/base/last_error.h"

namespace platform {

StopSignals::StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) sigaddset(&set, signal);
  // Blocked before the signalfd opens, since an unblocked signal would still take its default
  // action.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  fd_.reset(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!fd_) SetLastErrorFromErrno(errno);
}

int StopSignals::Take() {
  // The descriptor is non-blocking, so with nothing pending the read fails and 0 is returned.
  signalfd_siginfo info;
  const ssize_t n = ::read(fd_.get(), &info, sizeof info);
  return n == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

}  // namespace platform
