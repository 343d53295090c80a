// zrepeat and zwhile: the passes they make, the variables they set, the
// refusals when the page is parsed, and the loop guard.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/pages/tags/control_tags_fixture.h"

namespace {

// Runs small pages through the loop tags and compares the body, the error code and the message
// with fixed expectations. The constructor puts lists and hashes into the action's variable scope,
// where the pages read them as var::five, var::one and so on. That scope outlives a page, so tests
// that count passes in var::n set it to zero first and can read it back afterwards. The parse test
// stands apart: it uses no fixture and no variables, since it only parses the tags and evaluates
// nothing.
class IterationTags : public ControlTagTest {
 protected:
  IterationTags() {
    SetList("five", {"a", "b", "c", "d", "e"});
    SetList("none", {});
    ZenItem hash;
    hash.SetHash();
    const refptr<ZenItem> one = new ZenItem("1");  // the hash keeps the holder
    hash.SetHashItem(one.get(), "k");
    action().variable_scope->SetVariable("one", &hash, true);
    ZenItem empty;
    empty.SetHash();
    action().variable_scope->SetVariable("empty", &empty, true);
  }
};

TEST_F(IterationTags, PassesAndVariables) {
  // In the page whose body moves "iter", the step to the next pass adds 1 to whatever the body
  // left, while the number of passes is counted apart. Pass 1 writes 1 and sets 11, pass 2 writes
  // 12 and sets 22, pass 3 writes 23, which joins to "11223". The assignment itself writes
  // nothing. A count of 2.9 loses its fraction and gives two passes.
  const Golden cases[] = {
      {"<zrepeat count=\"3\">$iter</zrepeat>", "123"},
      {"<zrepeat count=\"0\">x</zrepeat>", ""},
      {"<zrepeat count=\"-1\">x</zrepeat>", ""},
      {"<zrepeat count=\"3\" initcond=\"false\">x</zrepeat>", ""},
      {"<zrepeat count=\"2.9\">x</zrepeat>", "xx"},
      {"<zrepeat count=\"5\" itercond=\"iter < 3\">$iter</zrepeat>", "12"},
      {"<zrepeat array=\"var::five\" valuevar=\"v\" maxrepeat=\"2\">$v</zrepeat>", "ab"},
      {"<zrepeat array=\"var::five\" valuevar=\"v\">$iter$v</zrepeat>", "1a2b3c4d5e"},
      {"<zrepeat array=\"var::none\" valuevar=\"v\">x</zrepeat>", ""},
      {"<zrepeat hash=\"var::empty\">x</zrepeat>", ""},
      {"<zrepeat hash=\"var::one\">$key=$value</zrepeat>", "k=1"},
      {"<zrepeat hash=\"var::one\" keyvar=\"k\" valuevar=\"v\">$k=$v</zrepeat>", "k=1"},
      // The body moves "iter"; the count of passes stays.
      {"<zrepeat count=\"3\">$iter${iter = iter + 10}</zrepeat>", "11223"},
      // Nested loops have their own counters; the inner one is seen first.
      {"<zrepeat count=\"2\"><zrepeat count=\"2\">$iter</zrepeat>;</zrepeat>", "12;12;"},
      {"<zwhile cond=\"var::n < 3\">${var::n = var::n + 1}$var::n</zwhile>", "123"},
      {"<zwhile condition=\"false\">x</zwhile>", ""},
  };
  // The zwhile page counts up from var::n, so the variable must exist as a number: 0, 1 and 2 are
  // below 3 and give a pass each, and 3 ends the loop.
  ExpectBodies(cases, [this](GHttpRequest&) {
    ZenItem zero(0.0, 0);
    action().variable_scope->SetVariable("n", &zero, true);
  });
}

TEST_F(IterationTags, AnErrorInAPassIsLocatedInThatPass) {
  // $iter stands before the zif, so pass 2 still writes its number before the error is raised.
  const Outcome outcome = Generate("<zrepeat count=\"3\">$iter<zif cond=\"iter == 2\"><zprobe do=\"raise\"/></zif></zrepeat>");
  EXPECT_EQ(outcome.code, "Z999");
  EXPECT_EQ(outcome.body.substr(0, 3), "12<") << "the error ends the loop and the page";
  EXPECT_NE(EngineLog().find("from zrepeat iter=2 at /p1.zml:1"), std::string::npos) << EngineLog();
}

// Attributes of the wrong type are S006 of the tag; the conditions are
// evaluated with the tag as the current part, also after a pass.
TEST_F(IterationTags, AttributesOfTheWrongTypeAreErrorsOfTheTag) {
  // The last row is no type error: an alias to an unknown scope is H008. The doubled quotes around
  // two come from the message quoting an expression that is itself a quoted string.
  struct Case {
    const char* page;
    const char* code;
    const char* errmsg;
  } const cases[] = {
      {"<zrepeat count=\"2\" initcond=\"'x'\">a</zrepeat>", "S006",
       "Expression error in initcond attribute.\n\tExpression must evaluate to a boolean!"},
      {"<zrepeat count=\"2\" itercond=\"'y'\">a</zrepeat>", "S006",
       "Expression error in itercond attribute.\n\tExpression must evaluate to a boolean!"},
      {"<zrepeat array=\"1\">a</zrepeat>", "S006", "Expression error on or after line 1:\n\tExpression '1' must evaluate to a list"},
      {"<zrepeat hash=\"var::five\">a</zrepeat>", "S006",
       "Expression error on or after line 1:\n\tExpression 'var::five' must evaluate to a hash"},
      {"<zrepeat count=\"'two'\">a</zrepeat>", "S006",
       "Expression error on or after line 1:\n\tExpression ''two'' must evaluate to a number"},
      {"<zrepeat count=\"2\" aliasedscope=\"nowhere\">a</zrepeat>", "H008", "Cannot find scope 'nowhere' to alias to"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Generate(c.page);
    EXPECT_EQ(outcome.code, c.code) << c.page;
    EXPECT_EQ(outcome.errmsg, c.errmsg) << c.page;
  }
  // itercond is first evaluated after a pass, unlike initcond, so a wrong one still lets the first
  // "a" out before the error.
  const Outcome outcome = Generate("<zrepeat count=\"2\" itercond=\"'x'\">a</zrepeat>");
  EXPECT_EQ(outcome.body.substr(0, 2), "a<") << "the first pass ran";
}

// The loop guard: an endless loop ends after the pass in which the request
// was aborted, recorded an error of level 3, or lost its client.
TEST_F(IterationTags, LoopsStopWhenTheRequestCannotGoOn) {
  // var::n is raised at the start of a pass, so the pass that stops the loop is counted too. The
  // bounds lie above the expected passes, 50 against 2 or 3 and five items against 4, so that a
  // loop the guard misses ends with a wrong count and does not hang the test.
  struct Case {
    const char* page;
    int passes;
  } const cases[] = {
      {"<zwhile cond=\"var::n < 50\">${var::n = var::n + 1}<zif cond=\"var::n == 3\"><zprobe do=\"abort\"/></zif></zwhile>", 3},
      {"<zwhile cond=\"var::n < 50\">${var::n = var::n + 1}<zif cond=\"var::n == 2\"><zprobe do=\"error3\"/></zif></zwhile>", 2},
      {"<zrepeat count=\"50\">${var::n = var::n + 1}<zif cond=\"iter == 2\"><zprobe do=\"leave\"/></zif></zrepeat>", 2},
      {"<zrepeat array=\"var::five\">${var::n = var::n + 1}<zif cond=\"iter == 4\"><zprobe do=\"abort\"/></zif></zrepeat>", 4},
  };
  for (const Case& c : cases) {
    // Without this reset the next page would start from the count the previous one left in the
    // shared scope.
    ZenItem zero(0.0, 0);
    action().variable_scope->SetVariable("n", &zero, true);
    const Outcome outcome = Generate(c.page);
    // Being stopped by the guard is not an error of its own, so the code stays empty.
    EXPECT_EQ(outcome.code, "") << c.page << ": " << outcome.errmsg;
    EXPECT_EQ(action().variable_scope->GetVariable("n", -1)->GetNumber(), c.passes) << c.page;
  }
}

TEST(IterationTagsParse, WrongCombinationsAreRefused) {
  ScopedRealTags tags;
  // minrepeat with a hash is judged by its text, not its number: "00" is refused here, while "0"
  // is allowed below. Attribute names match in any case but are reported in lower case, as the row
  // with ValueVar shows.
  const Refusal cases[] = {
      {"<zrepeat count=\"1\" array=\"a\">", "zrepeat", "only one of the attributes 'count', 'array' and 'hash' may be set"},
      {"<zrepeat array=\"a\" hash=\"h\">", "zrepeat", "only one of the attributes 'count', 'array' and 'hash' may be set"},
      {"<zrepeat minrepeat=\"1\">", "zrepeat", "one of the attributes 'count', 'array' or 'hash' must be set"},
      {"<zrepeat count=\"2\" keyvar=\"k\">", "zrepeat", "you cannot use attribute 'keyvar' when using 'count'"},
      {"<zrepeat count=\"2\" ValueVar=\"v\">", "zrepeat", "you cannot use attribute 'valuevar' when using 'count'"},
      {"<zrepeat hash=\"h\" minrepeat=\"1\">", "zrepeat", "you cannot use attribute 'minrepeat' when iterating through a hash"},
      {"<zrepeat hash=\"h\" minrepeat=\"00\">", "zrepeat", "you cannot use attribute 'minrepeat' when iterating through a hash"},
      {"<zrepeat count=\"2\" limit=\"3\">", "zrepeat", "unknown attribute limit='3'"},
      {"<zwhile>", "zwhile", "required attribute 'cond' (or 'condition') missing"},
      {"<zwhile cond=\"true\" count=\"1\">", "zwhile", "unknown attribute count='1'"},
      {"<zscope keyvar=\"k\">", "zscope", "unknown attribute keyvar='k'"},
      {"<zsql>", "zsql", "required attribute 'query' missing"},
  };
  ExpectRefused(cases);
  // Allowed: a hash with minrepeat "0", attribute names in any case.
  for (const char* page : {"<zrepeat hash=\"h\" minrepeat=\"0\">x</zrepeat>", "<ZREPEAT Count=\"2\">x</ZREPEAT>",
                           "<zwhile CONDITION=\"true\">x</zwhile>"}) {
    // A null result means that nothing was raised. The variable h need not exist, because the page
    // is only parsed.
    EXPECT_EQ(CatchRaised([&] { ParseTemplate(page); }), nullptr) << page;
  }
}

}  // namespace
