#include "engine/cli/cli_commands.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// RunCli with `args` after the program's name, its output kept.
CliRun RunWith(std::vector<std::string> args) {
  args.insert(args.begin(), "strovane-cli");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  char* out_text = nullptr;
  char* err_text = nullptr;
  size_t out_size = 0, err_size = 0;
  FILE* out = open_memstream(&out_text, &out_size);
  FILE* err = open_memstream(&err_text, &err_size);
  CliRun run;
  run.status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
  fclose(out);
  fclose(err);
  run.out.assign(out_text, out_size);
  run.err.assign(err_text, err_size);
  free(out_text);
  free(err_text);
  return run;
}

TEST(CliCommandsTest, WithoutAKnownCommandTheUsageListsEveryCommand) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"frobnicate"}}) {
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.status, kCliUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("  settings [--strict] <instance>\n"), std::string::npos) << run.err;
  }
  EXPECT_EQ(RunWith({"frobnicate"}).err.rfind("strovane-cli: unknown command 'frobnicate'\n", 0), 0u);
}

TEST(CliCommandsTest, TheTableFindsItsCommands) {
  const CliCommand* settings = FindCliCommand("settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->run, &SettingsCommand);
  EXPECT_EQ(FindCliCommand("Settings"), nullptr);
}

TEST(CliCommandsTest, SettingsTakesOneInstanceAndOnlyItsOption) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"settings"}, {"settings", "--strict"}, {"settings", "--lenient", "app"}, {"settings", "a", "b"}}) {
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.status, kCliUsage) << args.size();
    EXPECT_EQ(run.err, "usage: strovane-cli settings [--strict] <instance>\n");
  }
}

}  // namespace
