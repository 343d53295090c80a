// The evaluating parser: precedence and associativity, the value of each
// construct, syntax errors with their exact texts, the stack limit, and the
// order in which the actions run.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/values/expr/expr_fixture.h"

namespace {

struct ValueCase {
  const char* text;
  const char* value;
};

class Evaluates : public ExpressionTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(Evaluates, ToTheValue) {
  const Outcome outcome = Eval(GetParam().text);
  EXPECT_EQ(outcome.error, "") << GetParam().text;
  EXPECT_EQ(outcome.value, GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Precedence, Evaluates,
    ::testing::Values(ValueCase{"1 + 2 * 3", "number:7"}, ValueCase{"(1 + 2) * 3", "number:9"},
                      ValueCase{"10 - 4 - 3", "number:3"}, ValueCase{"24 / 4 / 2", "number:3.000000000"},
                      ValueCase{"2 * 7 % 4", "number:2"}, ValueCase{"1 << 2 + 1", "number:8"},
                      ValueCase{"64 >> 2 >> 1", "number:8"}, ValueCase{"-2 * 3", "number:-6"},
                      ValueCase{"- 2 - - 3", "number:1"}, ValueCase{"+ 4", "number:4"},
                      ValueCase{"NOT true == false", "bool:true"}, ValueCase{"true OR false AND false", "bool:true"},
                      ValueCase{"false AND true OR true", "bool:true"}, ValueCase{"1 + 1 == 2", "bool:true"},
                      ValueCase{"6 & 3 + 1", "number:4"}, ValueCase{"1 < 2 AND 3 > 2", "bool:true"},
                      ValueCase{"1 == 1 ? 'a' : 'b'", "string:a"}, ValueCase{"true ? false ? 1 : 2 : 3", "number:2"},
                      ValueCase{"1 == 2 ? 1 : true ? 2 : 3", "number:2"}, ValueCase{"-7 % 3", "number:2"},
                      ValueCase{"1, 2, 3", "number:3"}, ValueCase{"'ab' + 'cd'", "string:abcd"},
                      ValueCase{"(string) 12 + 'x'", "string:12x"}, ValueCase{"(int) 2.7 * 2", "number:4"},
                      ValueCase{"(list) + 1", "list:((number)1)"}, ValueCase{"", "none"},
                      ValueCase{"// only a comment", "none"}));

INSTANTIATE_TEST_SUITE_P(
    Constructs, Evaluates,
    ::testing::Values(ValueCase{"x = 1, x + 1", "number:2"}, ValueCase{"x = 5, x++", "number:5"},
                      ValueCase{"x = 5, ++x", "number:6"}, ValueCase{"x = 5, x--, x", "number:4"},
                      ValueCase{"x = 2, x *= 3, x", "number:6"}, ValueCase{"x += 5, x", "number:5"},
                      ValueCase{"s = 'ab', s <<= 1, s", "string:b"}, ValueCase{"x = [1, 2], x[1] + 1", "number:3"},
                      ValueCase{"h{'k'} = 5, h{'k'}", "number:5"}, ValueCase{"a = b = 5", "none"},
                      ValueCase{"[1, 'two' => 2].two", "number:2"}, ValueCase{"[a => 1, b => 2]", "list:(a => (number)1, b => (number)2)"},
                      ValueCase{"[,1]", "list:((number)1)"}, ValueCase{"[]", "list:()"},
                      ValueCase{"{1, 2}", "hash{ => (number)2}"}, ValueCase{"{'K' => 1}", "hash{k => (number)1}"},
                      ValueCase{"x = 'name', $x = 3, name", "number:3"}, ValueCase{"n = 4, $('n')", "number:4"},
                      ValueCase{"f(7) * 2", "number:14"}, ValueCase{"7.f()", "number:7"},
                      ValueCase{"exists(nosuch.member)", "bool:true"}, ValueCase{"~/a+/i", "regexp:~/a+/i"},
                      ValueCase{"0x10 + .5", "number:16.5"}));

struct ErrorCase {
  const char* text;
  const char* message;
};

class FailsWith : public ExpressionTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(FailsWith, TheMessage) { EXPECT_EQ(Eval(GetParam().text).error, GetParam().message) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(
    SyntaxErrors, FailsWith,
    ::testing::Values(ErrorCase{"1 | 2 | 3", "parse error, expected end of expression"},
                      ErrorCase{"1 == 1 == true", "parse error, expected end of expression"},
                      ErrorCase{"true ? b", "parse error, expecting `':''"},
                      ErrorCase{"(a", "parse error, expecting `','' or `')''"},
                      ErrorCase{"a +", "parse error"},
                      ErrorCase{")", "parse error, expected end of expression"},
                      ErrorCase{"$ 5", "parse error, expecting `IDENTIFIER' or `CAST' or `'(''"},
                      ErrorCase{"a.", "parse error, expecting `IDENTIFIER' or `CAST'"},
                      ErrorCase{"f(a b", "parse error, expecting `','' or `')''"},
                      ErrorCase{"[a,]", "parse error"},
                      ErrorCase{"f(x)(y)", "parse error, expected end of expression"},
                      ErrorCase{"var::b::c", "parse error, expected end of expression"},
                      ErrorCase{"1 #", "parse error, expected end of expression"},
                      ErrorCase{"'open", "parse error, expected end of expression"}));

INSTANTIATE_TEST_SUITE_P(
    EvaluationErrors, FailsWith,
    ::testing::Values(ErrorCase{"1 ? 2 : 3", "test-expr must be boolean"},
                      ErrorCase{"-a = 3", "Cannot negate identifier"}, ErrorCase{"-1 = 3", "Cannot assign to non-variable number"},
                      ErrorCase{"1 / 0", "Division by zero"}, ErrorCase{"app::nosuch", "S041"},
                      ErrorCase{"1 == '1'", "Cannot logically compare number and string"},
                      ErrorCase{"0x00000000000000001", "Invalid hex constant (exceeds 64 bits)"}));

TEST_F(ExpressionTest, NinetySevenNestedParenthesesPassAndNinetyEightOverflow) {
  const auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
  EXPECT_EQ(Eval(nested(97)).value, "number:1");
  EXPECT_EQ(Eval(nested(97)).error, "");
  EXPECT_EQ(Eval(nested(98)).error, "parser stack overflow");
}

TEST_F(ExpressionTest, BothOperandsAndBothBranchesAreEvaluated) {
  EXPECT_EQ(Eval("f(true) OR f(false)").value, "bool:true");
  EXPECT_EQ(Eval("f(false) AND f(true)").value, "bool:false");
  EXPECT_EQ(Eval("true ? f(1) : f(2)").value, "number:1");
  EXPECT_EQ(Eval("x = true, x ||= f(false), x").value, "bool:true");
  EXPECT_EQ(registry_.calls["f"], 7);
}

TEST_F(ExpressionTest, AFailingConditionalBranchFailsEvenWhenNotTaken) {
  EXPECT_EQ(Eval("f(true) ? 1 : app::missing").error, "S041");
}

TEST_F(ExpressionTest, CompletedConstructsRunBeforeASyntaxError) {
  const Outcome outcome = Eval("f(1), x = 4 )");
  EXPECT_EQ(outcome.error, "parse error, expected end of expression");
  EXPECT_EQ(registry_.calls["f"], 1);
  EXPECT_EQ(Stored("x"), "number:4");
}

TEST_F(ExpressionTest, AParseAfterAFailedOneStartsAfresh) {
  PooledLexer lexer;
  lexer->Parse("(a");
  ASSERT_NE(lexer->GetError(), nullptr);
  lexer->Parse("1");
  EXPECT_EQ(lexer->GetError(), nullptr);
  EXPECT_EQ(operand::Show(lexer->GetResult()), "number:1");
  EXPECT_EQ(lexer->GetStrictness(), 0);
}

TEST_F(ExpressionTest, LookupsInsideLenientCallsDoNotFailUntilTheCallEnds) {
  EXPECT_EQ(Eval("exists(app::a.b(app::c))").value, "bool:true");
  EXPECT_EQ(Eval("exists(app::a.b(app::c)) AND app::d").error, "S041");
  EXPECT_EQ(Eval("(nostrict) app::a").value, "undef:");
  EXPECT_EQ(Eval("(nostrict) (strict) app::a").error, "S041");
}

TEST_F(ExpressionTest, MarkersAnswerFromTheInnermostThatDecides) {
  ZenLexer lexer;
  lexer.Reset();
  EXPECT_EQ(lexer.GetStrictness(), 0);
  lexer.PushMarker("func(exists)");
  lexer.PushMarker("method(b)");
  EXPECT_EQ(lexer.GetStrictness(), -1);
  lexer.PushMarker("(strict)");
  lexer.PushMarker("(int)");
  EXPECT_EQ(lexer.GetStrictness(), 1);
  lexer.PopMarker();
  lexer.PopMarker();
  lexer.PopMarker();
  lexer.PopMarker();
  EXPECT_EQ(lexer.GetStrictness(), 0);
}

}  // namespace
