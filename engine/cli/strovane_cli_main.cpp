// strovane-cli: the engine's command-line tool (see cli_commands.h).
#include <clocale>
#include <cstdio>

#include "engine/cli/cli_commands.h"
#include "engine/foundation/registry/product_policy.h"

int main(int argc, char** argv) {
  InstallProductPolicy();
  setlocale(LC_ALL, "C");
  return RunCli(argc, argv, stdout, stderr);
}
