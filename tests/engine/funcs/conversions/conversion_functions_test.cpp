// Values moved between scopes, lists, hashes, query strings and HTML.
#include <gtest/gtest.h>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/function_cases.h"

namespace {

// Evaluates conversion expressions against a table of setup, expression and expected text, then
// checks separately a mark that the text cannot show. The variable v in the first row comes from
// the stage, as do the scopes session, st and ro, the last of which refuses writes. Query names
// ignore case: "a=1&b=2&A=3&x" gives a, b, x, with 3 in the place of 1 and an empty value for x.
// Nested names are joined by a dot, so a dot inside a name is written as %2E.
constexpr FunctionCase kCases[] = {
    // Scopes to lists and hashes: "." is the innermost scope (var).
    {"a = 2;", "join(keys(scope2list()), \",\") + \"|\" + join(scope2list(\"var\"), \",\")", "string v,a|1,2"},
    {"", "scope2list(\"session\").user", "string ann @user"},
    {"", "length(scope2list(\"nosuch\"))", "number/0 0"},
    {"", "join(keys(scope2hash(\"st\")), \",\")", "string v"},
    {"", "join([typeof(scope2hash(\"nosuch\")), length(scope2hash(\"nosuch\"))], \"\")", "string hash0"},
    // Named elements into scopes: unnamed ones skipped, a refusal gives false.
    {"ok = list2scope([x => 1, 5, y => \"b\"]);", "join([ok, x, y], \"|\")", "string true|1|b"},
    {"ok = list2scope([w => 1], \"session\");", "join([ok, session::w], \"|\")", "string true|1"},
    {"", "list2scope([x => 1], \"ro\")", "!S046"},
    {"", "list2scope([x => 1], \"nosuch\")", "bool false"},
    {"", "list2scope([], \".\")", "bool true"},
    {"ok = hash2scope({p => 1, q => 2}, \"st\");", "join([ok, st::p, st::q], \"|\")", "string true|1|2"},
    {"", "hash2scope({p => 1}, \"ro\")", "!S046"},
    {"", "hash2scope({}, \"nosuch\")", "bool false"},
    // Query strings.
    {"l = query2list(\"a=1&b=2&A=3&x\");", "join(keys(l), \",\") + \"|\" + join(l, \",\")", "string a,b,x|3,2,"},
    {"", "query2list(\"v=%41%u00e9+b\").v", "string A\xE9 b @v"},
    {"", "list2query([a => 1, b => \"x y\"])", "string a=1&b=x%20y"},
    {"", "list2query([p => [q => 1, 2], 3, [r => 1]])", "string p.q=1"},
    {"", "list2query([\"a.b\" => 1])", "string a%2Eb=1"},
    {"", "list2query([1, 2])", "string "},
    {"l = [Name => \"a&b=c+d e\", \"\xC4rger\" => \"\xE4\xF6\xFC%\"];",
     "join(keys(query2list(list2query(l))), \",\") + \"|\" + join(query2list(list2query(l)), \"|\")",
     "string name,\xE4rger|a&b=c+d e|\xE4\xF6\xFC%"},
    // keys and values.
    {"l = [a => 1, 2, b => [c => 2, 3]];", "join(keys(l), \",\")", "string a,b"},
    {"l = [a => 1, 2, b => [c => 2, 3]];", "join(keys(l, true), \",\")", "string a,b.c"},
    {"h = {z => 1, a => 2};", "join(keys(h), \",\") + \"|\" + join(values(h), \",\")", "string z,a|1,2"},
    {"l = [a => 1, 2];", "join([join(values(l), \",\"), length(keys(values(l)))], \"|\")", "string 1,2|0"},
    // HTML: text forms as they are, a hash inside by its text form.
    {"", "list2html([1, \"<b>\"])",
     "string <ul>\n  <li><i>(number)</i>1\n  <li><i>(string)</i><b>\n</ul>\n"},
    {"", "list2html([n => {k => 1}])", "string <ul>\n  <li>n = <i>(hash)</i>{hash(1/8)}\n</ul>\n"},
    {"", "hash2html({k => (binary)\"abc\"})", "string <ul>\n  <li>k = <i>(binary)</i>[3 bytes of binary data]\n</ul>\n"},
};

TEST(ConversionFunctions, Cases) { RunCases(FunctionFamilies(), kCases); }

// The page writes these texts as they are, quoting nothing again.
TEST(ConversionFunctions, QueryAndHtmlTextsAreMarkedEncoded) {
  // The mark sits on the value itself and does not appear in its text, so rows of kCases would
  // pass without it.
  stage::FunctionStage stage(FunctionFamilies());
  // The "<" would be quoted by a page if the mark were missing; the three functions are checked
  // alike.
  for (const char* expression : {"list2query([a => \"<\"])", "list2html([\"<\"])", "hash2html({a => 1})"}) {
    const stage::Outcome outcome = stage.Eval(expression);
    ASSERT_EQ(outcome.error, nullptr) << expression;
    // Checked apart from the error, because IsEncoded is called through this pointer.
    ASSERT_NE(outcome.result->GetValue(), nullptr) << expression;
    EXPECT_TRUE(outcome.result->GetValue()->IsEncoded()) << expression;
  }
}

}  // namespace
