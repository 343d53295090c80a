/*
 * Starts programs with redirected output and collects their exit status. RunProgram reads a pipe
 * to its end and then waits, while StartProgram writes to a file and leaves the waiting to a later
 * WaitProgram call.
 */
#include "tests/fakes/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

pid_t Spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t& actions) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

}  // namespace

int WaitProgram(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, bool with_errors) {
  ProgramRun run;
  int out[2];
  // The child keeps only the copies dup2 makes, since those lose the close-on-exec flag.
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (with_errors) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  const pid_t pid = Spawn(argv, actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go before reading, or read would never report the end of the
  // output.
  close(out[1]);
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got > 0) run.out.append(buffer, static_cast<size_t>(got));
    else if (got == 0 || errno != EINTR) break;
  }
  close(out[0]);
  // Waiting comes after draining the pipe, because a child blocked on a full pipe would never
  // exit. A failed spawn arrives as -1 and stays -1.
  run.status = WaitProgram(pid);
  return run;
}

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& out_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t pid = Spawn(argv, actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}
