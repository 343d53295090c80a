// strovane-cli: the engine's command-line tool (see cli_commands.h).
#include <clocale>
#include <cstdio>
#include <string>

#include "engine/cli/cli_commands.h"
#include "engine/foundation/registry/product_policy.h"
#include "platform/machine/heap_tuning.h"

int main(int argc, char** argv) {
  InstallProductPolicy();
  std::string heap_failure;
  // A failure is only reported; the command still runs, and the exit status comes from RunCli
  // alone.
  if (!platform::TuneHeap(heap_failure)) fprintf(stderr, "Cannot tune the heap: %s\n", heap_failure.c_str());
  // Keeps number formats and character classes independent of the user's locale.
  setlocale(LC_ALL, "C");
  return RunCli(argc, argv, stdout, stderr);
}
