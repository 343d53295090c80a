#include "platform/process/process_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/unique_fd.h"

extern char** environ;

namespace platform {
namespace {

uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

std::vector<char*> NullTerminated(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Where a started child stands while the runner waits for it.
class Child {
 public:
  Child(pid_t pid, UniqueFd output) : pid_(pid), output_(std::move(output)) {
    // Without a process descriptor (kernels before 5.3) the exit is polled.
    pidfd_.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  }

  // Collects the output and the exit until both are in or the deadline
  // passes; false at the deadline.
  bool Await(uint64_t deadline_ms, std::string& output) {
    while (output_ || !exited_) {
      const uint64_t now = NowMs();
      if (now >= deadline_ms) return false;
      pollfd fds[2];
      nfds_t count = 0;
      if (output_) fds[count++] = {output_.get(), POLLIN, 0};
      if (pidfd_ && !exited_) fds[count++] = {pidfd_.get(), POLLIN, 0};
      int wait_ms = static_cast<int>(std::min<uint64_t>(deadline_ms - now, 60000));
      if (!pidfd_ && !exited_) wait_ms = std::min(wait_ms, 5);
      if (poll(fds, count, wait_ms) < 0 && errno != EINTR) return false;
      if (output_) ReadOutput(output);
      if (!exited_) Reap(WNOHANG);
    }
    return true;
  }

  // Ends a child that is still running at the limit.
  void Kill() {
    if (exited_) return;
    kill(pid_, SIGKILL);
    Reap(0);
  }

  void Report(ProcessResult& result) const {
    if (!exited_) return;
    if (WIFEXITED(status_)) result.exit_code = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.term_signal = WTERMSIG(status_);
  }

 private:
  void ReadOutput(std::string& output) {
    char buffer[4096];
    const ssize_t n = read(output_.get(), buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      output_.reset();  // closed: the child (and whatever it started) let go of it
    }
  }

  void Reap(int flags) {
    pid_t reaped;
    while ((reaped = waitpid(pid_, &status_, flags)) < 0 && errno == EINTR) {
    }
    if (reaped == pid_) exited_ = true;
  }

  pid_t pid_;
  UniqueFd output_;
  UniqueFd pidfd_;
  bool exited_ = false;
  int status_ = 0;
};

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, int timeout_ms, const ProcessOptions& options) {
  ProcessResult result;
  if (argv.empty()) {
    result.error = EINVAL;
    result.output = "no program given";
    return result;
  }
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    result.error = errno;
    result.output = strerror(errno);
    return result;
  }
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);
  // The child's end blocks as pipes normally do; only the reader must not.
  fcntl(write_end.get(), F_SETFL, 0);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_RESETIDS);

  std::vector<char*> args = NullTerminated(argv);
  std::vector<char*> environment;
  if (options.environment) environment = NullTerminated(*options.environment);

  pid_t pid = -1;
  const int spawn_error = posix_spawn(&pid, args[0], &actions, &attributes, args.data(),
                                      options.environment ? environment.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  write_end.reset();
  if (spawn_error != 0) {
    result.error = spawn_error;
    result.output = argv[0] + ": " + strerror(spawn_error);
    return result;
  }
  result.started = true;

  Child child(pid, std::move(read_end));
  // A child may close its output and go on running: the limit holds for its exit too.
  if (!child.Await(NowMs() + static_cast<uint64_t>(std::max(timeout_ms, 0)), result.output)) {
    result.timed_out = true;
    child.Kill();
  } else {
    child.Report(result);
  }
  return result;
}

}  // namespace platform
