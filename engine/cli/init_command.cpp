// strovane-cli --instance NAME init: makes the engine of an instance as its
// host would and starts it, beside a live engine of the instance (which it
// leaves alone). Prints "initialised", or the reason the start failed with
// exit status 1; then shuts the engine down.
#include <string>

#include "engine/cli/cli_commands.h"
#include "engine/cli/cli_engine.h"

int InitCommand(const std::vector<std::string>& args, FILE* out, FILE* err) {
  static const CliCommand& self = *FindCliCommand("init");
  std::string instance;
  if (!ParseCliInstance(args, instance)) return CliUsage(self, err);
  if (instance.empty()) return NoInstanceNamed(self, err);
  CliEngine engine(instance, CliEngine::Role::kBeside);
  if (!engine.Start(err)) return kCliFailed;
  fprintf(out, "initialised\n");
  return kCliDone;
}
