#include "engine/cli/cli_commands.h"

namespace {

constexpr CliCommand kCommands[] = {
    {"acl", "<list> <host>", "checks a host against a host access list: 1 allowed, -1 denied, 0 not mentioned",
     AclCommand},
    {"dns", "<name or address>", "looks a host up as the engine's DNS cache does and prints its entry", DnsCommand},
    {"settings", "[--strict] <instance>",
     "prints the settings of an engine instance as it would load them, or the error", SettingsCommand},
};

}  // namespace

const CliCommand* FindCliCommand(const std::string& name) {
  for (const CliCommand& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

int CliUsage(const CliCommand& command, FILE* err) {
  fprintf(err, "usage: strovane-cli %s %s\n", command.name, command.arguments);
  return kCliUsage;
}

int RunCli(int argc, char** argv, FILE* out, FILE* err) {
  const CliCommand* command = argc >= 2 ? FindCliCommand(argv[1]) : nullptr;
  if (command == nullptr) {
    if (argc >= 2) fprintf(err, "strovane-cli: unknown command '%s'\n", argv[1]);
    fprintf(err, "usage: strovane-cli <command> [arguments]\n");
    for (const CliCommand& known : kCommands) fprintf(err, "  %s %s\n      %s\n", known.name, known.arguments, known.summary);
    return kCliUsage;
  }
  return command->run(std::vector<std::string>(argv + 2, argv + argc), out, err);
}
