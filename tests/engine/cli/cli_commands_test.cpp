#include "engine/cli/cli_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/cli/cli_run.h"

namespace {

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
