// strovane-cli [--instance NAME] init: makes the engine of an instance as its
// host would (strict settings, "run as", the start line, the data file) and
// starts it. Prints "initialised", or the reason the start failed (the halt
// text) with exit status 1. Without an instance name the engine names itself
// after this program, as a host without a name does.
#include <string>

#include "engine/cli/cli_commands.h"
#include "engine/cli/cli_request.h"
#include "engine/core/global/gglobal.h"
#include "engine/db/layer/database_layer.h"
#include "platform/codepage.h"

int InitCommand(const std::vector<std::string>& args, FILE* out, FILE* err) {
  static const CliCommand& self = *FindCliCommand("init");
  std::string instance;
  bool named = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--instance" || named || i + 1 == args.size() || args[i + 1].empty()) return CliUsage(self, err);
    instance = args[++i];
    named = true;
  }

  const std::string name = platform::Utf8ToCp1252(instance);
  InstallDatabaseLayer();
  GGlobal global(true, named ? name.c_str() : nullptr);
  global.AttachThread();  // the request below belongs to this thread's state
  ScopedCliRequest request;
  if (global.Init()) {
    fprintf(out, "initialised\n");
    return kCliDone;
  }
  fprintf(err, "%s\n", platform::Cp1252ToUtf8(global.GetHaltText().view()).c_str());
  return kCliFailed;
}
