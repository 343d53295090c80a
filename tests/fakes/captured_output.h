// Runs a command function in the test's own process with its output and
// error streams in memory, and hands back what it wrote with its status.
//
//   CapturedOutput run = CaptureOutput([](FILE* out, FILE* err) { return Command(args, out, err); });
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

struct CapturedOutput {
  int status = -1;
  std::string out;
  std::string err;
};

template <class Command>
CapturedOutput CaptureOutput(Command&& command) {
  char* out_text = nullptr;
  char* err_text = nullptr;
  size_t out_size = 0, err_size = 0;
  FILE* out = open_memstream(&out_text, &out_size);
  FILE* err = open_memstream(&err_text, &err_size);
  CapturedOutput run;
  run.status = command(out, err);
  fclose(out);
  fclose(err);
  run.out.assign(out_text, out_size);
  run.err.assign(err_text, err_size);
  free(out_text);
  free(err_text);
  return run;
}
