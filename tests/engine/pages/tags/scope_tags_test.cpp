// zscope: the scope it gives its body, aliases, and how strict it is.
#include <gtest/gtest.h>

#include <string>

#include "engine/pages/tags/scope/scope_tags.h"
#include "tests/engine/pages/tags/control_tags_fixture.h"

namespace {

using ScopeTags = ControlTagTest;

TEST_F(ScopeTags, TheBodyHasItsScopeAndItIsGoneAfterwards) {
  int depth_after = -1;
  action().after = [&](GHttpRequest& request) {
    depth_after = request.GetScopeStack().GetDepth();
    EXPECT_EQ(request.FindScope("x", nullptr), nullptr);
  };
  Outcome outcome = Generate("<zscope newscope=\"X\">${x::v = 'in'}$x::v|$v</zscope>");
  EXPECT_EQ(outcome.body, "in|in");
  EXPECT_EQ(outcome.code, "") << outcome.errmsg;
  EXPECT_EQ(depth_after, 2) << "the handler and var scopes only";

  // After the tag, x is no scope: the reference is S026.
  outcome = Generate("<zscope newscope=\"x\">${x::v = 'in'}</zscope>|$x::v");
  EXPECT_EQ(outcome.body.substr(0, 2), "|<");
  EXPECT_EQ(outcome.code, "S026");
}

TEST_F(ScopeTags, AnAliasStandsForTheScopeItNames) {
  // Written through the alias, the variable lands in "var"; the alias takes
  // the name of its target unless it has its own.
  Outcome outcome = Generate("<zscope aliasedscope=\"var\">${w = 'set'}$w</zscope>|$var::w");
  EXPECT_EQ(outcome.body, "set|set");
  outcome = Generate("<zscope aliasedscope=\"var\" newscope=\"v2\">${v2::w2 = 'two'}$v2::w2</zscope>|$var::w2");
  EXPECT_EQ(outcome.body, "two|two");

  outcome = Generate("\n<zscope aliasedscope=\"nowhere\">x</zscope>");
  EXPECT_EQ(outcome.code, "H008");
  EXPECT_EQ(outcome.errmsg, "Cannot find scope 'nowhere' to alias to");
}

TEST_F(ScopeTags, TheScopeHasTheTagsFlags) {
  Outcome outcome = Generate("<zscope newscope=\"r\" readonly=\"1 == 1\">${r::v = 1}</zscope>");
  EXPECT_EQ(outcome.code, "S046");
  outcome = Generate("<zscope newscope=\"s\" strict=\"true\">[$s::missing]</zscope>");
  EXPECT_EQ(outcome.code, "S041");
  outcome = Generate("<zscope newscope=\"s\" strict=\"false\">[$s::missing]</zscope>");
  EXPECT_EQ(outcome.body, "[]");
}

// The page option wins over the "strict_varscopes" parameter, and the tag's
// own attribute over both.
TEST_F(ScopeTags, StrictnessComesFromTheParameterThePageAndTheTag) {
  struct Case {
    const char* parameter;  // "strict_varscopes"; "" for none
    PageOption page;
    const char* attribute;
    bool strict;
  } const cases[] = {
      {"", PageOption::kUnset, "", false},
      {"1", PageOption::kUnset, "", true},
      {"0", PageOption::kUnset, "", false},
      {"1", PageOption::kOff, "", false},
      {"0", PageOption::kOn, "", true},
      {"1", PageOption::kUnset, "false", false},
      {"1", PageOption::kOff, "true", true},
      {"", PageOption::kOn, "1 == 2", false},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<GPageTree> tree =
        PrepareTemplate(std::string("<zscope strict=\"") + c.attribute + "\">x</zscope>");
    tree->strict_scopes = c.page;
    auto& tag = dynamic_cast<ZScope&>(*tree->GetRoot()->GetChildren().at(0)->GetChildren().at(0));
    bool strict = !c.strict;
    action().before = [&](GHttpRequest& request) { strict = tag.IsStrict(request); };
    SetParameter("strict_varscopes", c.parameter);
    Run(*tree);
    EXPECT_EQ(strict, c.strict) << c.parameter << " " << static_cast<int>(c.page) << " " << c.attribute;
  }
}

}  // namespace
