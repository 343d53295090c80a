// Runs strovane-cli's dispatcher in the test's own process and keeps what the
// command wrote.
#pragma once

#include <string>
#include <vector>

#include "engine/cli/cli_commands.h"
#include "tests/fakes/captured_output.h"

using CliRun = CapturedOutput;

// RunCli with `args` after the program's name, its output kept.
inline CliRun RunWith(std::vector<std::string> args) {
  args.insert(args.begin(), "strovane-cli");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return CaptureOutput(
      [&](FILE* out, FILE* err) { return RunCli(static_cast<int>(argv.size()), argv.data(), out, err); });
}
