// A part's own text: its "$" references, found once and written in the
// quoting of the tag around them, and the errors they raise.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/pages/page_road_fixture.h"
#include "tests/fakes/fake_function_registry.h"
#include "tests/fakes/raised_error.h"

namespace {

using PagePartTextTest = PageRoadTest;

TEST_F(PagePartTextTest, ReferencesAreWrittenInTheTagsQuoting) {
  struct Case {
    const char* page;
    std::vector<std::pair<const char*, const char*>> variables;
    const char* output;
  };
  const Case cases[] = {
      {"a\\$b", {}, "a$b"},
      {"price 5 $ each", {}, "price 5  each"},
      {"cost $", {}, "cost "},
      {"plain text\n", {}, "plain text\n"},
      {"l1\n \t${x} \r\nl3", {{"x", ""}}, "l1\nl3"},
      {"l1\n \t${x} \r\nl3", {{"x", "1"}}, "l1\n \t1  \nl3"},  // the CR read as a blank
      {"l1\n  $x and\nl3", {{"x", ""}}, "l1\n   and\nl3"},
      {"[$[x]]", {{"x", "<b>"}}, "[&lt;b&gt;]"},
      {"${x}", {{"x", "<b>"}}, "&lt;b&gt;"},
      {"<ztag default_quoting=\"url\">$x</ztag>", {{"x", "<b>"}}, "%3Cb%3E"},
      {"<ztag default_quoting=\"none\">$x</ztag>", {{"x", "<b>"}}, "<b>"},
      {"<ztag default_quoting=\"URL\"><zif>$x</zif></ztag>", {{"x", "<b>"}}, "%3Cb%3E"},
      {"<ztag default_quoting=\"$q\">$x</ztag>", {{"x", "<b>"}, {"q", "url"}}, "%3Cb%3E"},
      {"$(html)x", {{"x", "<b>"}}, "&lt;b&gt;"},
      {"<ztag default_quoting=\"url\">$(html)x</ztag>", {{"x", "<b>"}}, "&lt;b&gt;"},
  };
  for (const Case& c : cases) {
    for (const auto& [name, value] : c.variables) SetVariable(name, value);
    const std::unique_ptr<GPageTree> tree = PrepareTemplate(c.page);
    const Answer answer = Run(*tree);
    EXPECT_EQ(answer.status, "200 OK") << c.page;
    EXPECT_EQ(answer.body, c.output) << c.page;
  }
}

// One prepared tree serves many requests: a quoting named by a keyword is
// the same in each, one given by a reference is read again in each.
TEST_F(PagePartTextTest, EachRunQuotesAsItsQuotingThenSays) {
  const std::unique_ptr<GPageTree> by_keyword = PrepareTemplate("<ztag default_quoting=\"url\">$x</ztag>");
  const std::unique_ptr<GPageTree> by_reference = PrepareTemplate("<ztag default_quoting=\"$q\">$x</ztag>");
  SetVariable("x", "<b>");
  const std::pair<const char*, const char*> runs[] = {{"url", "%3Cb%3E"}, {"none", "<b>"}, {"html", "&lt;b&gt;"}};
  for (const auto& [quoting, output] : runs) {
    SetVariable("q", quoting);
    EXPECT_EQ(Run(*by_reference).body, output) << quoting;
    EXPECT_EQ(Run(*by_keyword).body, "%3Cb%3E") << quoting;
  }
}

// Pages whose expressions may call put(text), which writes the text to the
// answer itself.
class PagePartTextPutTest : public PageRoadTest {
 protected:
  PagePartTextPutTest() {
    action().before = [this](GHttpRequest& request) { running_ = &request; };
    functions_.Register("put", "put(string)", [this](ZenItem&, ZenItem& arguments) {
      running_->Write(arguments.GetListItem(0)->GetString(), -1);
      return true;
    });
  }
  FakeFunctionRegistry functions_;
  GHttpRequest* running_ = nullptr;
};

// The text and the values between references go out together, yet what an
// expression writes to the answer itself lands where the expression ran.
TEST_F(PagePartTextPutTest, WhatAnExpressionWritesItselfLandsWhereItRan) {
  SetVariable("x", "<x>");
  const std::unique_ptr<GPageTree> tree = PrepareTemplate("a $x b${put(\"[W]\")}c ${x}${x}\n");
  EXPECT_EQ(Run(*tree).body, "a &lt;x&gt; b[W]c &lt;x&gt;&lt;x&gt;\n");
  EXPECT_EQ(functions_.calls["put"], 1);
}

// Values read by name are gathered with the text around them; whatever an
// expression writes itself still lands between what came before and after
// it: at the start, at the end, between names, beside references alone on
// their lines, after a bracketed name and before an escaped "$".
TEST_F(PagePartTextPutTest, GatheredValuesKeepTheirPlaceAroundWhatExpressionsWrite) {
  SetVariable("x", "<x>");
  SetVariable("y", "y");
  SetVariable("none", "");
  struct Case {
    const char* page;
    const char* output;
  };
  const Case cases[] = {
      {"${put(\"[W]\")}$x-$y", "[W]&lt;x&gt;-y"},
      {"$x-$y${put(\"[W]\")}", "&lt;x&gt;-y[W]"},
      {"$x${put(\"[1]\")}$y${put(\"[2]\")}$x", "&lt;x&gt;[1]y[2]&lt;x&gt;"},
      {"a\n  $x\n${put(\"[W]\")}\n  $none\nb $y\n", "a\n  &lt;x&gt;\n[W]b y\n"},
      {"$x $[y] ${put(\"[W]\")} ${put(\"[V]\")} \\$y", "&lt;x&gt; y [W] [V] $y"},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<GPageTree> tree = PrepareTemplate(c.page);
    EXPECT_EQ(Run(*tree).body, c.output) << c.page;
  }
}

// What was gathered before an expression that fails goes out before the
// error report, and nothing after it.
TEST_F(PagePartTextTest, GatheredTextGoesOutBeforeAFailingExpression) {
  action().keep_raised = true;
  SetVariable("x", "<x>");
  const std::unique_ptr<GPageTree> tree = PrepareTemplate("a $x b ${nosuch_function()} c $x");
  const std::string body = Run(*tree).body;
  ASSERT_NE(action().raised, nullptr);
  EXPECT_EQ(body.substr(0, 14), "a &lt;x&gt; b ") << body;
  EXPECT_EQ(body.find(" c "), std::string::npos) << body;
}

TEST_F(PagePartTextTest, AnUnclosedReferenceFailsWhenThePartIsPrepared) {
  const std::unique_ptr<GPageTree> tree = ParseTemplate("one\ntwo ${x\n");
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { tree->GetRoot()->Prepare(); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "S003");
  EXPECT_EQ(RaisedAttr(*raised, "pair"), "{");
  EXPECT_EQ(RaisedAttr(*raised, "location"), "/t.zml, line 2");
}

// Errors while the text is written, as they leave the tree.
class PagePartTextErrorTest : public PageRoadTest {
 protected:
  PagePartTextErrorTest() { action().keep_raised = true; }
  std::unique_ptr<GFatalExc> Generate(GPageTree& tree) {
    Run(tree);
    return std::move(action().raised);
  }
};

TEST_F(PagePartTextErrorTest, AQuotingThatIsNoKeywordFails) {
  SetVariable("q", "nope");
  for (const char* quoting : {"nope", "$q"}) {
    const std::unique_ptr<GPageTree> tree =
        PrepareTemplate(std::string("<ztag default_quoting=\"") + quoting + "\">$x</ztag>");
    const std::unique_ptr<GFatalExc> raised = Generate(*tree);
    ASSERT_NE(raised, nullptr) << quoting;
    EXPECT_EQ(raised->GetError()->GetCode(), "S004") << quoting;
    EXPECT_EQ(RaisedAttr(*raised, "expression"), quoting);
    EXPECT_EQ(RaisedAttr(*raised, "errmsg"), "Unknown default_quoting specified!");
  }
}

TEST_F(PagePartTextErrorTest, AnErrorNamesTheLineOfItsReference) {
  const std::unique_ptr<GPageTree> tree = PrepareTemplate("<ztag/>one\ntwo\nthree $[missing]\n");
  const std::unique_ptr<GFatalExc> raised = Generate(*tree);
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "S027");
  EXPECT_EQ(RaisedAttr(*raised, "var"), "missing");
  EXPECT_EQ(RaisedAttr(*raised, "location"), "/t.zml:3");
}

}  // namespace
