// Runs a helper program (systemctl, rrdtool, mount helpers) and collects what
// it prints.
//
// The program starts by posix_spawn with an argument vector, never through a
// shell, so no argument is ever parsed as a command and one with blanks
// arrives whole. It starts with every signal unblocked and at its default
// action, whatever the caller blocked (the service blocks its stop signals in
// all its threads); with no descriptor of the caller beyond its standard
// three (standard input is /dev/null; standard output and standard error are
// collected together); and as the process's own account: a thread acting as
// another account ("run as") does not pass that account's user and group ids
// on (its supplementary groups do pass, posix_spawn cannot reset them). A
// program still running at the time limit is killed (SIGKILL) and reaped, so
// nothing of it is left behind.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
  bool started = false;    // false: could not be started; `output` and `error` say why
  bool timed_out = false;  // killed at the time limit
  int exit_code = -1;      // the program's exit status; -1 when it did not exit normally
  int term_signal = 0;     // the signal that ended it, when one did (not the kill at the limit)
  int error = 0;           // the errno of a failed start
  std::string output;      // standard output and standard error, interleaved

  bool Succeeded() const { return started && !timed_out && exit_code == 0; }
};

struct ProcessOptions {
  // The child's whole environment, "NAME=value" each; none: the caller's own.
  std::optional<std::vector<std::string>> environment;
};

// argv[0] is the program's path (absolute: the search path is not used).
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeout_ms,
                         const ProcessOptions& options = ProcessOptions());

}  // namespace platform
