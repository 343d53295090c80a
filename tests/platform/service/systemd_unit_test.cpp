/*
 * Checks the text side of unit files: how one command word is quoted, which lines a whole unit
 * holds, and which input is refused with an empty optional because it could not stay within one
 * line.
 */
#include "platform/service/systemd_unit.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemdUnitTest, QuotesExecWordsSoSystemdReadsThemBack) {
  struct Case {
    std::string word;
    std::string quoted;
  } cases[] = {
      {"/usr/bin/kestro", "\"/usr/bin/kestro\""},
      {"/opt/my apps/kestro", "\"/opt/my apps/kestro\""},
      {"/opt/a\"b\\c", "\"/opt/a\\\"b\\\\c\""},
      {"/opt/100%/kestro", "\"/opt/100%%/kestro\""},  // % starts a unit specifier
      {"/opt/$HOME/kestro", "\"/opt/$$HOME/kestro\""},  // $ starts a variable
  };
  // The result is an optional, so a refused word would fail this comparison as well.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::QuoteExecWord(c.word), c.quoted) << c.word;
  }
  // A line break would end the ExecStart line and turn the rest into a directive of its own; the
  // DEL control character below is refused too.
  EXPECT_FALSE(platform::QuoteExecWord("/opt/a\nExecStartPre=/bin/evil"));
  EXPECT_FALSE(platform::QuoteExecWord(std::string("/opt/\x7f")));
}

TEST(SystemdUnitTest, UnitRunsTheServiceAsANotifyUnitStartedAtBoot) {
  std::optional<std::string> text =
      platform::SystemdUnitText("k1 v 2.9.9", {"/opt/my apps/kestro", "running_as_service", "k1"});
  ASSERT_TRUE(text);
  // Each line is searched for separately, so their order in the unit is not checked.
  for (const char* line : {"Description=k1 v 2.9.9\n", "Type=notify\n",
                           "ExecStart=\"/opt/my apps/kestro\" running_as_service k1\n",
                           "TimeoutStopSec=1000\n", "WantedBy=multi-user.target\n"}) {
    EXPECT_NE(text->find(line), std::string::npos) << line << " missing in\n" << *text;
  }
}

TEST(SystemdUnitTest, RefusesWhatAUnitLineCannotCarry) {
  EXPECT_FALSE(platform::SystemdUnitText("k1\nExecStartPre=/bin/evil", {"/usr/bin/kestro"}));
  EXPECT_FALSE(platform::SystemdUnitText("k1", {"/usr/bin/kestro", "a\nb"}));
  // Without any word there is no program to start.
  EXPECT_FALSE(platform::SystemdUnitText("k1", {}));
}

TEST(SystemdUnitTest, ArgumentsBeyondPlainWordsAreQuoted) {
  std::optional<std::string> text = platform::SystemdUnitText("x", {"/k", "a b", "50%"});
  ASSERT_TRUE(text);
  // The space and the percent sign force quotes, and the percent sign is also doubled, so 50%
  // becomes "50%%".
  EXPECT_NE(text->find("ExecStart=\"/k\" \"a b\" \"50%%\"\n"), std::string::npos) << *text;
}

}  // namespace
