// strovane-cli: the engine's command-line tool, one command per call:
//   strovane-cli [--instance NAME] <command> [arguments...]
// "--instance NAME" in front of the command is handed to the command as its
// first two arguments.
//
// Adding a command: write <name>_command.cpp with one function of the
// CliCommand::run form, declare it below, and add one row for it to the table
// in cli_commands.cpp: {"name", "arguments", "what it does", Function}. The
// table is the only list of commands; usage and dispatch come from it.
//
// Commands write results to `out` and errors to `err` (UTF-8), and return the
// exit status: 0 done, 1 failed (the error said on `err`), 2 wrong usage.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

inline constexpr int kCliDone = 0;
inline constexpr int kCliFailed = 1;
inline constexpr int kCliUsage = 2;

struct CliCommand {
  const char* name;
  const char* arguments;  // the usage after the name
  const char* summary;
  // `args`: what follows the command's name.
  int (*run)(const std::vector<std::string>& args, FILE* out, FILE* err);
};

// The commands.
int AclCommand(const std::vector<std::string>& args, FILE* out, FILE* err);
int DnsCommand(const std::vector<std::string>& args, FILE* out, FILE* err);
int InitCommand(const std::vector<std::string>& args, FILE* out, FILE* err);
int ReferenceCommand(const std::vector<std::string>& args, FILE* out, FILE* err);
int RequestCommand(const std::vector<std::string>& args, FILE* out, FILE* err);
int RunCommand(const std::vector<std::string>& args, FILE* out, FILE* err);
int SettingsCommand(const std::vector<std::string>& args, FILE* out, FILE* err);

// The command of that name; null when there is none.
const CliCommand* FindCliCommand(const std::string& name);

// Runs the command (argv[1], or argv[3] after "--instance NAME") with the
// rest; the usage of every command on `err` (and kCliUsage) for no command or
// an unknown one.
int RunCli(int argc, char** argv, FILE* out, FILE* err);

// "usage: strovane-cli <name> <arguments>" for one command, on `err`.
int CliUsage(const CliCommand& command, FILE* err);
// That the command needs an instance name, and its usage (kCliUsage).
int NoInstanceNamed(const CliCommand& command, FILE* err);
