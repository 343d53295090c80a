// strovane-cli [--instance NAME] init: makes the engine of an instance as its
// host would and starts it. Prints "initialised", or the reason the start
// failed (the halt text) with exit status 1; then shuts the engine down.
// Without an instance name the engine names itself after this program, as a
// host without a name does.
#include <string>

#include "engine/cli/cli_commands.h"
#include "engine/cli/cli_engine.h"

int InitCommand(const std::vector<std::string>& args, FILE* out, FILE* err) {
  static const CliCommand& self = *FindCliCommand("init");
  std::string instance;
  if (!ParseCliInstance(args, instance)) return CliUsage(self, err);
  CliEngine engine(instance, CliEngine::Role::kBeside);
  if (!engine.Start(err)) return kCliFailed;
  fprintf(out, "initialised\n");
  return kCliDone;
}
