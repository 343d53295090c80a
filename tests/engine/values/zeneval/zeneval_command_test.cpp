// zeneval's runs: values printed with type and precision, variables set
// with -s, the first error reported with its marked text, and the usage.
#include "engine/values/zeneval/zeneval_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/values/expr/expression_tables.h"
#include "tests/fakes/captured_output.h"

namespace {

using ZenEvalRun = CapturedOutput;

ZenEvalRun RunWith(const std::vector<std::string>& args) {
  return CaptureOutput([&](FILE* out, FILE* err) { return RunZenEval(args, out, err); });
}

TEST(ZenEval, PrintsEachValueWithTypeAndPrecision) {
  // The -s pair sets a without printing. List indexes start at 0, so a[1] is 2 and the sum 3; 1.50
  // * 2 keeps the two decimals of 1.50.
  const ZenEvalRun run = RunWith({"-s", "a=[1,2]", "a[1] + 1", "'x' + 'y'", "1.50 * 2", "a"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "3 (number, precision 0)\nxy (string, precision 0)\n3.00 (number, precision 2)\n"
                     "((number)1, (number)2) (list, precision 0)\n");
  EXPECT_EQ(run.err, "");
}

TEST(ZenEval, VariablesPersistAcrossArgumentsInOrder) {
  // n becomes 2, then 10, and M is 11, read back as m since case does not count in names. An
  // assignment prints as undef with empty text, hence the leading spaces.
  const ZenEvalRun run = RunWith({"n = 2", "n *= 5", "-s", "M=n + 1", "m"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, " (undef, precision 0)\n (undef, precision 0)\n11 (number, precision 0)\n");
}

TEST(ZenEval, ASyntaxErrorIsPrintedWithTheSpanMarkedAndFails) {
  // The run stops at the error: the 1 before it is printed, the 2 after it is not.
  const ZenEvalRun run = RunWith({"1", "(a", "2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "1 (number, precision 0)\n");
  EXPECT_EQ(run.err,
            "S004: parse error, expecting `','' or `')''\n"
            "Expression at :\n(a <font color=\"red\"><b><u>  </u></b></font> \n\n");
}

TEST(ZenEval, StrictMakesAMissingVariableAnError) {
  // Without --strict the same expression succeeds, so the failure below comes from the option
  // alone.
  EXPECT_EQ(RunWith({"missing"}).status, 0);
  const ZenEvalRun run = RunWith({"--strict", "missing"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.substr(0, 5), "S041:");
}

TEST(ZenEval, WrongUsageGivesTheUsage) {
  // No arguments at all, -s without its operand, and an operand without '='.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"-s"}, {"-s", "noequals"}}) {
    const ZenEvalRun run = RunWith(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "usage: zeneval [-s name=expr]... [--strict] [--no-cache] 'expr'...\n");
  }
}

TEST(ZenEval, WithAndWithoutTheCacheTheTablesPrintTheSame) {
  std::vector<std::string> texts;
  // Generic, so the tables may differ in their row types; a row needs just a text member.
  const auto add = [&texts](const auto& table) {
    for (const auto& row : table) texts.push_back(row.text);
  };
  add(expr_tables::kPrecedenceCases);
  add(expr_tables::kConstructCases);
  add(expr_tables::kSyntaxErrorCases);
  add(expr_tables::kEvaluationErrorCases);
  for (const std::string& text : texts) {
    // Twice in one run, so that the second is replayed from the cache.
    const ZenEvalRun cached = RunWith({"-s", "k=1", text, text});
    const ZenEvalRun parsed = RunWith({"--no-cache", "-s", "k=1", text, text});
    EXPECT_EQ(cached.status, parsed.status) << text;
    EXPECT_EQ(cached.out, parsed.out) << text;
    EXPECT_EQ(cached.err, parsed.err) << text;
  }
}

}  // namespace
