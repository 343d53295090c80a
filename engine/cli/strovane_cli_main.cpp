// strovane-cli: the engine's command-line tool (see cli_commands.h).
#include <clocale>
#include <cstdio>

#include "engine/cli/cli_commands.h"

int main(int argc, char** argv) {
  setlocale(LC_ALL, "C");
  return RunCli(argc, argv, stdout, stderr);
}
