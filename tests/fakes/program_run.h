// Runs a program (found on PATH) for a test and keeps what it wrote.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not run or was killed
  std::string out;  // its standard output
};

// Runs `argv` with standard error into the output too when `with_errors`.
ProgramRun RunProgram(const std::vector<std::string>& argv, bool with_errors = false);

// Starts `argv` with its standard output into `out_path`; its pid, or -1.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& out_path);
// Waits for a program StartProgram started; its exit status or -1.
int WaitProgram(pid_t pid);
