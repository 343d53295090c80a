// strovane-cli --instance NAME run: keeps the engine of an instance running
// as its host would, with its background thread. Prints "running" once the
// engine has started; then waits until its standard input ends or SIGTERM
// or SIGINT comes ("stopped"), or until a newer process of the instance has
// taken over ("handed over"); then shuts the engine down and exits.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <string>

#include "engine/cli/cli_commands.h"
#include "engine/cli/cli_engine.h"
#include "engine/core/background/handover.h"
#include "platform/base/unique_fd.h"

namespace {

// Blocks SIGTERM and SIGINT in the calling thread, and so in every engine
// thread it starts, while it lives: they arrive on fd() instead.
class StopSignals {
 public:
  StopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, &previous_);
    fd_.reset(signalfd(-1, &stops, SFD_CLOEXEC));
  }
  ~StopSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  int fd() const { return fd_.get(); }

 private:
  sigset_t previous_;
  platform::UniqueFd fd_;
};

// Whether the input has ended (or failed); what it brings is not used.
bool InputEnded(int fd) {
  char buffer[256];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  return got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN);
}

// Takes the stop signal that came, so that it is not delivered once the
// signals are unblocked again.
void TakeStopSignal(int fd) {
  signalfd_siginfo taken;
  while (read(fd, &taken, sizeof taken) < 0 && errno == EINTR) {
  }
}

// Waits for the end of the run: true when the engine handed over.
bool AwaitEnd(int signals_fd) {
  enum Slot { kInput, kSignals, kHandedOver, kSlots };
  pollfd fds[kSlots] = {{STDIN_FILENO, POLLIN, 0}, {signals_fd, POLLIN, 0}, {HandOver::Process().YieldedFd(), POLLIN, 0}};
  for (;;) {
    if (poll(fds, kSlots, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[kHandedOver].revents) return true;
    if (fds[kSignals].revents) {
      TakeStopSignal(signals_fd);
      return false;
    }
    if (fds[kInput].revents && InputEnded(STDIN_FILENO)) return false;
  }
}

}  // namespace

int RunCommand(const std::vector<std::string>& args, FILE* out, FILE* err) {
  static const CliCommand& self = *FindCliCommand("run");
  std::string instance;
  if (!ParseCliInstance(args, instance)) return CliUsage(self, err);
  if (instance.empty()) return NoInstanceNamed(self, err);
  const StopSignals stop_signals;
  CliEngine engine(instance, CliEngine::Role::kServes);
  if (!engine.Start(err)) return kCliFailed;
  fprintf(out, "running\n");
  fflush(out);
  fprintf(out, AwaitEnd(stop_signals.fd()) ? "handed over\n" : "stopped\n");
  fflush(out);
  return kCliDone;
}
