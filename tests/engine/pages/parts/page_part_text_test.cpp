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

// The text and the values between references go out together, yet what an
// expression writes to the answer itself lands where the expression ran.
TEST_F(PagePartTextTest, WhatAnExpressionWritesItselfLandsWhereItRan) {
  FakeFunctionRegistry functions;
  GHttpRequest* running = nullptr;
  action().before = [&](GHttpRequest& request) { running = &request; };
  functions.Register("put", "put(string)", [&](ZenItem&, ZenItem& arguments) {
    running->Write(arguments.GetListItem(0)->GetString(), -1);
    return true;
  });
  SetVariable("x", "<x>");
  const std::unique_ptr<GPageTree> tree = PrepareTemplate("a $x b${put(\"[W]\")}c ${x}${x}\n");
  EXPECT_EQ(Run(*tree).body, "a &lt;x&gt; b[W]c &lt;x&gt;&lt;x&gt;\n");
  EXPECT_EQ(functions.calls["put"], 1);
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
