// Runs strovane-cli's dispatcher in the test's own process and keeps what the
// command wrote.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/cli/cli_commands.h"

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// RunCli with `args` after the program's name, its output kept.
inline CliRun RunWith(std::vector<std::string> args) {
  args.insert(args.begin(), "strovane-cli");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  char* out_text = nullptr;
  char* err_text = nullptr;
  size_t out_size = 0, err_size = 0;
  FILE* out = open_memstream(&out_text, &out_size);
  FILE* err = open_memstream(&err_text, &err_size);
  CliRun run;
  run.status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
  fclose(out);
  fclose(err);
  run.out.assign(out_text, out_size);
  run.err.assign(err_text, err_size);
  free(out_text);
  free(err_text);
  return run;
}
