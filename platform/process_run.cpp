/*
 * Starts a child with posix_spawn, its output going to a pipe, and gathers that output until end
 * of file or a deadline. The same deadline then covers the wait for the child's exit, so a program
 * that closes its output early is still bounded. RunProcess owns the pipe and the process id, and
 * DrainOutput tells it whether time was left when the output ended. A child that was started but
 * not reaped in time is killed and then waited for.
 */
#include "platform/process_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

extern char** environ;

namespace platform {
namespace {

// Monotonic time, so setting the system clock neither shortens nor stretches a deadline. For
// example, 2 s and 500000000 ns give 2500.
uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// Reads what the child writes until it closes its end or the deadline passes.
// False when the deadline passed first.
bool DrainOutput(int fd, uint64_t deadline_ms, std::string& output) {
  char buffer[4096];
  for (;;) {
    // The remaining time is worked out anew on each pass, so neither interrupting signals nor a
    // steady trickle of output can extend the limit.
    uint64_t now = NowMs();
    if (now >= deadline_ms) return false;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(deadline_ms - now));
    if (ready < 0 && errno == EINTR) continue;
    // Zero from poll means that the time ran out. Another poll error ends the draining as end of
    // file does, and the caller goes on to wait for the exit.
    if (ready <= 0) return ready == 0 ? false : true;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    output.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, int timeout_ms) {
  ProcessResult result;
  if (argv.empty()) {
    result.output = "no program given";
    return result;
  }
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of other programs started meanwhile; one holding the write
  // end would delay end of file. The child keeps only the copies that dup2 makes on descriptors 1
  // and 2.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    result.output = strerror(errno);
    return result;
  }
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDERR_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  // The pointers borrow the caller's strings, which outlive the spawn; the array must end with a
  // null pointer.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  int spawn_error = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // This must come before draining: while the parent holds a write end, the read never reports end
  // of file.
  write_end.reset();
  if (spawn_error != 0) {
    result.output = argv[0] + ": " + strerror(spawn_error);
    return result;
  }
  result.started = true;

  uint64_t deadline_ms = NowMs() + static_cast<uint64_t>(timeout_ms);
  bool drained = DrainOutput(read_end.get(), deadline_ms, result.output);
  int status = 0;
  // A child may close its output and go on running: the limit holds for its exit too.
  pid_t reaped = 0;
  // waitpid gives 0 while the child runs, so this looks every 5 ms. If draining hit the deadline,
  // the loop is skipped and `reaped` stays 0, which leads to the kill below.
  while (drained && NowMs() < deadline_ms &&
         ((reaped = waitpid(pid, &status, WNOHANG)) == 0 || (reaped < 0 && errno == EINTR))) {
    timespec pause{0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  if (reaped != pid) {
    result.timed_out = true;
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // A child that exits with 3 gives 3; one ended by a signal leaves the default of -1.
  if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace platform
