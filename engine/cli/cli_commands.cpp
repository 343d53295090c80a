/*
 * Dispatches one command line to a function in a constant table, which also supplies the usage
 * texts of the commands. RunCli splits the arguments, FindCliCommand picks the row, and the row's
 * function gets the remaining arguments and both streams; its return value becomes RunCli's own.
 * CliUsage and NoInstanceNamed take a row and return the wrong-usage status, so a caller can
 * return their result directly.
 */
#include "engine/cli/cli_commands.h"

namespace {

constexpr CliCommand kCommands[] = {
    {"acl", "<list> <host>", "checks a host against a host access list: 1 allowed, -1 denied, 0 not mentioned",
     AclCommand},
    {"dns", "<name or address>", "looks a host up as the engine's DNS cache does and prints its entry", DnsCommand},
    {"init", "--instance NAME", "starts the engine of an instance as its host would: \"initialised\", or why not",
     InitCommand},
    {"run", "--instance NAME",
     "runs the engine of an instance until the input ends, a stop signal comes or a newer process takes over",
     RunCommand},
    {"request", "--instance NAME [-X METHOD] [-H 'Name: value']... [--remote-addr A] [--http 1.0|1.1] [--body FILE] PATH",
     "runs one request through the engine of an instance and prints the answer: status line, headers and body",
     RequestCommand},
    {"reference", "functions|tags|errors | docs DIR",
     "prints the reference of the built-in functions, the template tags or the error codes; `docs DIR` writes "
     "all three into DIR as functions.md, tags.md and errors.md",
     ReferenceCommand},
    {"settings", "[--strict] <instance>",
     "prints the settings of an engine instance as it would load them, or the error", SettingsCommand},
};

}  // namespace

// The match is exact and case-sensitive, and the pointer stays valid for the whole process.
// AclCommand finds its own row this way and dereferences it unchecked, so its name in the table
// must not change alone.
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

int NoInstanceNamed(const CliCommand& command, FILE* err) {
  fprintf(err, "strovane-cli %s: no instance named; say which with --instance NAME\n", command.name);
  return CliUsage(command, err);
}

int RunCli(int argc, char** argv, FILE* out, FILE* err) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> instance;
  // At least two arguments are needed, so a lone "--instance" stays in args and is reported as an
  // unknown command.
  if (args.size() >= 2 && args[0] == "--instance") {
    instance.assign(args.begin(), args.begin() + 2);
    args.erase(args.begin(), args.begin() + 2);
  }
  const CliCommand* command = args.empty() ? nullptr : FindCliCommand(args[0]);
  if (command == nullptr) {
    if (!args.empty()) fprintf(err, "strovane-cli: unknown command '%s'\n", args[0].c_str());
    fprintf(err, "usage: strovane-cli [--instance NAME] <command> [arguments]\n");
    for (const CliCommand& known : kCommands) fprintf(err, "  %s %s\n      %s\n", known.name, known.arguments, known.summary);
    return kCliUsage;
  }
  args.erase(args.begin());
  // For "--instance shop acl a b" args is now {a, b} and becomes {--instance, shop, a, b}.
  args.insert(args.begin(), instance.begin(), instance.end());
  return command->run(args, out, err);
}
