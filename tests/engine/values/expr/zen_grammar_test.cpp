// The evaluating parser: precedence and associativity, the value of each
// construct, syntax errors with their exact texts, the stack limit, and the
// order in which the actions run.
#include <gtest/gtest.h>

#include <string>

#include "engine/values/expr/parse_cache.h"
#include "tests/engine/values/expr/expr_fixture.h"
#include "tests/engine/values/expr/expression_tables.h"

namespace {

using expr_tables::ValueCase;

// Takes its text and expected value from one table row. GoogleTest builds a new fixture for each
// row, so a variable that one text assigns is not carried into the next by the fixture.
class Evaluates : public ExpressionTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(Evaluates, ToTheValue) {
  const Outcome outcome = Eval(GetParam().text);
  EXPECT_EQ(outcome.error, "") << GetParam().text;
  EXPECT_EQ(outcome.value, GetParam().value) << GetParam().text;
}

// Both instantiations feed the same test body. The prefix becomes part of each test's name and has
// to differ between them.
INSTANTIATE_TEST_SUITE_P(Precedence, Evaluates, ::testing::ValuesIn(expr_tables::kPrecedenceCases));

INSTANTIATE_TEST_SUITE_P(Constructs, Evaluates, ::testing::ValuesIn(expr_tables::kConstructCases));

using expr_tables::ErrorCase;

// The counterpart for rows that must fail. Only the error is compared, so a row says nothing about
// the value left behind.
class FailsWith : public ExpressionTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(FailsWith, TheMessage) { EXPECT_EQ(Eval(GetParam().text).error, GetParam().message) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(SyntaxErrors, FailsWith, ::testing::ValuesIn(expr_tables::kSyntaxErrorCases));

INSTANTIATE_TEST_SUITE_P(EvaluationErrors, FailsWith, ::testing::ValuesIn(expr_tables::kEvaluationErrorCases));

// Each open parenthesis stays on the parser's stack until its partner arrives, so depth sets the
// limit. The parse cache tests use the same pair, 97 and 98; a changed limit has to be changed
// there too.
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
  // x is already true, so the result is settled before f runs, yet f(false) is still called.
  EXPECT_EQ(Eval("x = true, x ||= f(false), x").value, "bool:true");
  // Two calls from each of the first three texts and one from the ||= text: 2 + 2 + 2 + 1 = 7. Any
  // short-circuiting would lower the count.
  EXPECT_EQ(registry_.calls["f"], 7);
}

TEST_F(ExpressionTest, AFailingConditionalBranchFailsEvenWhenNotTaken) {
  // f(true) selects 1, but the strict lookup in the other branch is evaluated as well and its miss
  // fails the whole text.
  EXPECT_EQ(Eval("f(true) ? 1 : app::missing").error, "S041");
}

TEST_F(ExpressionTest, CompletedConstructsRunBeforeASyntaxError) {
  const Outcome outcome = Eval("f(1), x = 4 )");
  EXPECT_EQ(outcome.error, "parse error, expected end of expression");
  // The call and the assignment were complete before the stray parenthesis was reached, and the
  // error undoes neither.
  EXPECT_EQ(registry_.calls["f"], 1);
  EXPECT_EQ(Stored("x"), "number:4");
}

// Parsed without the cache, the holders of operator tokens are made when an
// operation first reads them; they carry the token's span as if made when
// scanned, as every token's holder is while a text is compiled.
TEST_F(ExpressionTest, OperatorTokensGiveTheirSpansToWhatReadsThem) {
  struct Case {
    const char* text;
    int start, end;  // the result's span
  };
  // The end is exclusive: "(1 + 2)" covers 0 to 7, parentheses included. A unary operator does not
  // widen the span, so "-(3)" keeps 1 to 4, that of its operand.
  const Case spans[] = {{"(1 + 2)", 0, 7}, {" ( 1 ) ", 1, 6}, {"[1, 2]", 0, 6},  {"{}", 0, 2},
                        {"f(1) + (2)", 0, 10}, {"-(3)", 1, 4}, {"!(true)", 1, 7}};
  // Gives "start,end " followed by the error's debug text, so a success ends in a blank. The
  // switch acts on every thread, so it is turned on again straight after the parse. The result is
  // a reference into the lexer, which must outlive the reads.
  const auto parse = [](const char* text, bool cached) {
    ParseCache::SetEnabled(cached);
    PooledLexer lexer;
    lexer->Parse(text);
    ParseCache::SetEnabled(true);
    const ZenItem& result = lexer->GetResult();
    return std::to_string(result.GetSourceStart()) + "," + std::to_string(result.GetSourceEnd()) + " " +
           (lexer->GetError() ? lexer->GetError()->GetDebugInfo().str() : "");
  };
  for (const Case& c : spans) {
    EXPECT_EQ(parse(c.text, false), std::to_string(c.start) + "," + std::to_string(c.end) + " ") << c.text;
  }
  // Spans beyond the 16-bit range saturate, as a holder's do.
  const std::string far = std::string(40000, ' ') + "(1)";
  // The parenthesis opens at 40000 and the span ends at 40003; both are held at 32767.
  EXPECT_EQ(parse(far.c_str(), false), "32767,32767 ");
  // Errors highlight the operator's span, or the value's it gave it.
  for (const char* text : {"-'abc'", "!f", "(1 +\n'a') - ]", "f(1,)", "f()", "1 ?\n(2) : 3", "x = -1", "-",
                           "a = (", "[1, 2] + {}"}) {
    // Emptied so that the cached parse has to compile the text anew. With the cache off
    // ForThisThread gives null, so this relies on parse having left it on.
    ParseCache::ForThisThread()->Clear();
    EXPECT_EQ(parse(text, false), parse(text, true)) << text;
  }
}

// One lexer serves both parses with no Reset between them: the second Parse must itself drop the
// error and the strictness of the first.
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
  // The method call b(...) nested inside exists does not end the leniency, so the miss of app::c
  // is forgiven too.
  EXPECT_EQ(Eval("exists(app::a.b(app::c))").value, "bool:true");
  EXPECT_EQ(Eval("exists(app::a.b(app::c)) AND app::d").error, "S041");
  EXPECT_EQ(Eval("(nostrict) app::a").value, "undef:");
  // Of two casts in a row, the one nearest the operand decides.
  EXPECT_EQ(Eval("(nostrict) (strict) app::a").error, "S041");
}

TEST(Markers, OnlyTheLenientFunctionsAndTheStrictnessCastsDecide) {
  using Kind = ZenLexer::MarkerKind;
  struct Case {
    Kind kind;
    const char* name;
    // -1 is lenient, 1 is strict, and 0 means that no marker has decided.
    int strictness;
  };
  const Case cases[] = {
      {Kind::kFunction, "exists", -1},        {Kind::kFunction, "defined", -1},
      {Kind::kFunction, "first_defined_of", -1}, {Kind::kFunction, "count_defined_of", -1},
      {Kind::kFunction, "is_set", -1},        {Kind::kFunction, "first_set_of", -1},
      {Kind::kFunction, "count_set_of", -1},  {Kind::kFunction, "nostrict", 0},
      {Kind::kFunction, "strict", 0},         {Kind::kFunction, "exist", 0},
      {Kind::kFunction, "app::exists", 0},    {Kind::kCast, "nostrict", -1},
      {Kind::kCast, "nonstrict", -1},         {Kind::kCast, "notstrict", -1},
      {Kind::kCast, "strict", 1},             {Kind::kCast, "exists", 0},
      {Kind::kCast, "int", 0},                {Kind::kMethod, "exists", 0},
      {Kind::kMethod, "strict", 0},           {Kind::kMethod, "nostrict", 0},
      // Names of a lenient word's length and first letter, shorter names.
      {Kind::kFunction, "existz", 0},         {Kind::kFunction, "is_sex", 0},
      {Kind::kFunction, "definez", 0},        {Kind::kFunction, "first_set_ox", 0},
      {Kind::kFunction, "", 0},               {Kind::kFunction, "e", 0},
      {Kind::kCast, "nostrica", 0},           {Kind::kCast, "stricx", 0},
      {Kind::kCast, "", 0},                   {Kind::kCast, "s", 0},
  };
  for (const Case& c : cases) {
    // A new lexer for each row, so that only the row's own marker can decide.
    ZenLexer lexer;
    lexer.Reset();
    lexer.PushMarker(c.kind, c.name);
    EXPECT_EQ(lexer.GetStrictness(), c.strictness) << c.name << " kind " << static_cast<int>(c.kind);
  }
}

TEST_F(ExpressionTest, MarkersAnswerFromTheInnermostThatDecides) {
  ZenLexer lexer;
  lexer.Reset();
  EXPECT_EQ(lexer.GetStrictness(), 0);
  lexer.PushMarker(ZenLexer::MarkerKind::kFunction, "exists");
  lexer.PushMarker(ZenLexer::MarkerKind::kMethod, "b");
  EXPECT_EQ(lexer.GetStrictness(), -1);
  lexer.PushMarker(ZenLexer::MarkerKind::kCast, "strict");
  lexer.PushMarker(ZenLexer::MarkerKind::kCast, "int");
  // The int cast is innermost but decides nothing, so the search goes on outwards to strict, which
  // hides exists further out.
  EXPECT_EQ(lexer.GetStrictness(), 1);
  // Four pops match the four pushes; with no marker left the answer is 0 again.
  lexer.PopMarker();
  lexer.PopMarker();
  lexer.PopMarker();
  lexer.PopMarker();
  EXPECT_EQ(lexer.GetStrictness(), 0);
}

}  // namespace
