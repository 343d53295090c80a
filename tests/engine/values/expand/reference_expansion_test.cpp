// "$" references in texts: the three forms, the escaped and dropped "$",
// quoting, the errors, the current line while a reference runs, and the
// type warning.
#include "engine/values/expand/reference_expansion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "engine/foundation/errors/gfatalexc.h"
#include "tests/engine/values/expr/expr_fixture.h"
#include "tests/fakes/fake_tracer.h"
#include "tests/fakes/raised_error.h"

namespace {

// Expands "$" references in texts and compares the exact output, the errors raised and the
// warnings traced. The fixture sets x, markup and items, which the cases read, and wraps the two
// whole-text calls: Variables, which takes no quoting, and Text, which does. Later tests call
// ExpandReference and ExpandCutReference directly, where the output string is passed in and
// appended to. Errors arrive as thrown pointers that CatchRaised hands back as owned objects, null
// when nothing was raised.
class Expansion : public ExpressionTest {
 protected:
  Expansion() {
    Eval("x = 3, markup = '<b>', items = [1, 2]");
  }
  std::string Variables(const char* text) { return ExpandVariables(*thread_.request, text).str(); }
  std::string Text(const char* text, int quoting, bool warn = false) {
    return ExpandText(*thread_.request, text, quoting, warn).str();
  }
};

struct ExpandCase {
  const char* text;
  const char* expanded;
};

class ExpandsVariables : public Expansion, public ::testing::WithParamInterface<ExpandCase> {};

TEST_P(ExpandsVariables, IntoTheText) { EXPECT_EQ(Variables(GetParam().text), GetParam().expanded); }

// A "$" that starts no reference is dropped while its surroundings stay, so "5 $ each" keeps both
// spaces. Braces inside string literals do not close a reference: "${'{' + \"}\"}" runs to the
// last brace and gives "{}".
INSTANTIATE_TEST_SUITE_P(
    Forms, ExpandsVariables,
    ::testing::Values(ExpandCase{"a\\$b", "a$b"}, ExpandCase{"5 $ each", "5  each"}, ExpandCase{"$", ""},
                      ExpandCase{"x=$x!", "x=3!"}, ExpandCase{"${x + 1}", "4"}, ExpandCase{"$[x]", "3"},
                      ExpandCase{"$f(4).", "4."}, ExpandCase{"${'{' + \"}\"}", "{}"},
                      ExpandCase{"${items[1]}", "2"}, ExpandCase{"${}", ""}, ExpandCase{"$markup", "<b>"},
                      ExpandCase{"no references", "no references"},
                      // References longer than the parser's usual text.
                      ExpandCase{"<${x + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 "
                                 "+ 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 1}>",
                                 "<4>"},
                      ExpandCase{"$f(x + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 "
                                 "+ 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 1).",
                                 "4."}));

TEST_F(Expansion, QuotesForOutputOnlyWhatIsNotQuotedYet) {
  // Quoting applies to the inserted value only, so the literal <i> tags pass through unchanged.
  EXPECT_EQ(Text("<i>${markup}</i>", ZEN_ENCODE_HTML), "<i>&lt;b&gt;</i>");
  // The cast has already quoted the value. Quoting it a second time would turn "&lt;" into
  // "&amp;lt;".
  EXPECT_EQ(Text("${(html) markup}", ZEN_ENCODE_HTML), "&lt;b&gt;");
  EXPECT_EQ(Text("$[markup]", ZEN_ENCODE_URL), "%3Cb%3E");
  EXPECT_EQ(Text("a\\$b $x", ZEN_ENCODE_HTML), "a$b 3");
}

TEST_F(Expansion, AnUnclosedBracketIsS003WithThePair) {
  // The pair attribute holds only the opening bracket of the reference left open.
  for (const auto& [text, pair] : {std::pair{"a ${x + 1", "{"}, std::pair{"$[x", "["}}) {
    const std::unique_ptr<GFatalExc> raised = CatchRaised([&] { Variables(text); });
    ASSERT_NE(raised, nullptr) << text;
    EXPECT_EQ(raised->GetError()->GetCode(), "S003");
    EXPECT_EQ(RaisedAttr(*raised, "pair"), pair);
  }
}

TEST_F(Expansion, AMissingBracketedVariableIsS027WithTheName) {
  const std::unique_ptr<GFatalExc> raised = CatchRaised([&] { Variables("$[nosuch]"); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "S027");
  EXPECT_EQ(RaisedAttr(*raised, "var"), "nosuch");
}

TEST_F(Expansion, ErrorsAreFunctionErrorsUnquotedAndEngineErrorsQuoted) {
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { Variables("ok ${1 / 0}"); });
  ASSERT_NE(raised, nullptr);
  // typeid of the dereferenced pointer gives the dynamic type, so this tells a GFuncExc from a
  // plain GFatalExc although both are caught through the same pointer type.
  EXPECT_EQ(typeid(*raised), typeid(GFuncExc));
  EXPECT_EQ(RaisedAttr(*raised, "errmsg"), "Division by zero");
  raised = CatchRaised([&] {
    GStr out("kept ");
    // The text starts at the bracket, without its "$", and -1 leaves the end of the reference to
    // be found by the call. The same division as above now raises the other type, because a
    // quoting is given.
    ExpandReference(*thread_.request, out, "{1 / 0}", ZEN_ENCODE_HTML, -1, false);
  });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(typeid(*raised), typeid(GFatalExc));
}

TEST_F(Expansion, AReferenceRunsOnTheLineItStandsOn) {
  int seen = 0;
  registry_.Register("line", "line()", [&](ZenItem& result, ZenItem&) {
    seen = thread_.line;
    result.SetNumber(seen, 0);
    return true;
  });
  thread_.line = 7;
  EXPECT_EQ(Variables("a\n${'b\nc'}\n$line()"), "a\nb\nc\n4");
  EXPECT_EQ(seen, 4);
  // The caller's line must be back once the expansion ends.
  EXPECT_EQ(thread_.line, 7);
}

TEST_F(Expansion, ALengthGivenIsTakenAsIs) {
  GStr out;
  // Only the first 5 characters, "x + 1", are evaluated, and the return value is the length used.
  // The next call takes "{x}" and leaves the second brace. Both append to out, hence "43" at the
  // end.
  EXPECT_EQ(ExpandReference(*thread_.request, out, "x + 1 and more", 0, 5, false), 5);
  EXPECT_EQ(ExpandReference(*thread_.request, out, "{x}}", 0, 3, false), 3);
  EXPECT_EQ(ExpandReference(*thread_.request, out, "", 0, -1, false), 0);
  EXPECT_EQ(out.str(), "43");
}

// A reference cut out once writes what the same reference in its text does,
// again and again, whatever was expanded in between.
TEST_F(Expansion, ACutReferenceWritesWhatItsTextWould) {
  // form is the character that follows "$" in a text: the opening bracket, or the first letter of
  // a bare name. expression comes without its brackets. A blank or a zero character with no
  // expression writes nothing, like a lone "$".
  struct Case {
    char form;
    const char* expression;
    int quoting;
    const char* written;
  };
  const Case cases[] = {
      {'x', "x", ZEN_ENCODE_HTML, "3"},        {'{', "x + 1", ZEN_ENCODE_HTML, "4"},
      {'[', "markup", ZEN_ENCODE_HTML, "&lt;b&gt;"}, {'m', "markup", ZEN_ENCODE_URL, "%3Cb%3E"},
      {'{', "", ZEN_ENCODE_HTML, ""},          {' ', "", ZEN_ENCODE_HTML, ""},
      {'\0', "", ZEN_ENCODE_HTML, ""},
  };
  // Going through all cases in each round puts other expansions between two uses of the same
  // reference, so anything carried over from one to the next would show.
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      // The "<" already in the output must survive unquoted, even with HTML quoting: the call
      // appends and quotes only its own value.
      GStr out("<");
      ExpandCutReference(*thread_.request, out, c.form, c.expression, c.quoting, false);
      EXPECT_EQ(out.str(), std::string("<") + c.written) << c.form << c.expression;
    }
  }
  // The bracket form must raise for a missing variable here too, as "$[nosuch]" does in a text.
  const std::unique_ptr<GFatalExc> raised =
      CatchRaised([&] { GStr out; ExpandCutReference(*thread_.request, out, '[', "nosuch", 0, false); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "S027");
}

TEST_F(Expansion, WarnsOfValuesWithoutAPlainTextForm) {
  FakeTracer tracer;
  ScopedTracer use_tracer(tracer);
  // Only the list is warned about. The number x, expanded in the same text, adds no line.
  EXPECT_EQ(Text("${items} $x", ZEN_ENCODE_NONE, true), "((number)1, (number)2) 3");
  // ASSERT stops the test here if no line was traced, before lines[0] is read.
  ASSERT_EQ(tracer.lines.size(), 1u);
  EXPECT_EQ(tracer.lines[0].str(), "WARNING: Expression evaluated to list at ");
  EXPECT_EQ(Text("$[items]", ZEN_ENCODE_HTML, true), "((number)1, (number)2)");
  // The tracer was not cleared, so a count still at 1 means that the bracketed, HTML-quoted
  // expansion gave no warning, although warn was true.
  EXPECT_EQ(tracer.lines.size(), 1u);
}

}  // namespace
