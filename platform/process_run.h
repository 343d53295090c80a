// Runs a helper program (systemctl today; rrdtool and mount helpers later) and
// collects what it prints.
//
// The program starts by posix_spawn with an argument vector, never through a
// shell, so no argument is ever parsed as a command. It starts with every
// signal unblocked and at its default action, whatever the caller blocked
// (the service blocks its stop signals in all its threads). Standard output
// and standard error are collected together; standard input is /dev/null. A
// program still running at the time limit is killed (SIGKILL) and reaped.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
  bool started = false;    // false: could not be started; `output` says why
  bool timed_out = false;  // killed at the time limit
  int exit_code = -1;      // the program's exit status; -1 when it did not exit normally
  std::string output;      // standard output and standard error, interleaved

  bool Succeeded() const { return started && !timed_out && exit_code == 0; }
};

// argv[0] is the program's path (absolute: the search path is not used).
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeout_ms);

}  // namespace platform
