/*
 * Runs the command line's commands through RunWith and checks the exit status and the two output
 * texts of each run. Wrong arguments must give kCliUsage with the usage on the error side, while a
 * target that cannot be written gives kCliFailed. The references written to a directory are
 * compared with what the same command prints, so no expected text is kept here.
 */
#include "engine/cli/cli_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/cli/cli_run.h"
#include "tests/fakes/temp_dir.h"

namespace {

TEST(CliCommandsTest, WithoutAKnownCommandTheUsageListsEveryCommand) {
  // No arguments at all and an unknown name take the same path to the usage.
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
  // Names are matched with their case.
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

TEST(CliCommandsTest, ReferenceDocsWritesEveryReferenceAsItsKindPrints) {
  const TempDir docs;
  // A file already there must be replaced as a whole: any rest of this text would break the
  // comparison below.
  docs.Write("functions.md", "a stale reference, longer than nothing");
  const CliRun written = RunWith({"reference", "docs", docs.path()});
  ASSERT_EQ(written.status, kCliDone) << written.err;
  for (const char* kind : {"functions", "tags", "errors"}) {
    const CliRun printed = RunWith({"reference", kind});
    ASSERT_EQ(printed.status, kCliDone) << kind;
    EXPECT_NE(printed.out, "") << kind;
    EXPECT_EQ(ReadFile(docs / (std::string(kind) + ".md")), printed.out) << kind;
  }
}

TEST(CliCommandsTest, ReferenceRefusesWhatItCannotWrite) {
  const TempDir docs;
  // The directory is never created, so writing fails at functions.md, the file the message must
  // name.
  const CliRun missing = RunWith({"reference", "docs", docs / "missing"});
  EXPECT_EQ(missing.status, kCliFailed);
  EXPECT_NE(missing.err.find("cannot write " + docs / "missing/functions.md"), std::string::npos) << missing.err;
  // In turn: no kind, an unknown kind, docs without its directory, and a kind with an argument too
  // many.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"reference"}, {"reference", "settings"}, {"reference", "docs"}, {"reference", "errors", "x"}}) {
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.status, kCliUsage) << args.back();
    EXPECT_EQ(run.err, "usage: strovane-cli reference functions|tags|errors | docs DIR\n");
  }
}

}  // namespace
