// zif, zelse, zonchange, zswitch, zcase and zlang: what each writes, the
// branch flag's restore, the error hand-off of zswitch and the refusals
// when the page is parsed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pages/parts/error_handler_call.h"
#include "tests/engine/pages/tags/control_tags_fixture.h"

namespace {

class ConditionalTags : public ControlTagTest {
 protected:
  ConditionalTags() {
    // The rows (1, a), (2, a), (3, b) as lists with the members id and g.
    ZenItem rows;
    rows.SetList();
    for (const auto& [id, group] : std::vector<std::pair<double, const char*>>{{1, "a"}, {2, "a"}, {3, "b"}}) {
      ZenItem row;
      row.SetList();
      ZenItem number(id, 0);
      ZenItem text(group);
      row.AddToList(&number, "id", true);
      row.AddToList(&text, "g", true);
      rows.AddToList(&row, nullptr, true);
    }
    action().variable_scope->SetVariable("rows", &rows, true);
  }
};

TEST_F(ConditionalTags, WhatEachBranchWrites) {
  const Golden cases[] = {
      {"<zif cond=\"false\">text<ztag>t</ztag></zif>", ""},
      {"<zif cond=\"true\">a<zelse>b</zelse>c</zif>", "ac"},
      {"<zif condition=\"false\">x<zelse>1</zelse>y<zelse>2</zelse>z</zif>", "12"},
      // The inner zif's outcome is undone when it ends.
      {"<zif cond=\"true\"><zif cond=\"false\">a<zelse>b</zelse></zif><zelse>c</zelse>d</zif>", "bd"},
      {"<zif cond=\"false\"><zelse><zif cond=\"true\">a<zelse>b</zelse></zif>c</zelse></zif>", "ac"},
      {"<zrepeat array=\"var::rows\"><zonchange name=\"last\" value=\"g\">[$id]<zelse>($id)</zelse></zonchange>"
       "</zrepeat>",
       "[1](2)[3]"},
      // Without value the variable is compared with an empty value.
      {"<zscope><zonchange name=\"seen\">A<zelse>B</zelse></zonchange>"
       "<zonchange name=\"seen\">A<zelse>B</zelse></zonchange></zscope>",
       "AB"},
      {"<zonchange usescope=\"VAR\" name=\"$var::key\" value=\"1\">A</zonchange>$var::k1", "A1"},
      {"<zswitch>a<zcase cond=\"false\">1</zcase>b<zcase cond=\"true\">2</zcase>c<zcase>3</zcase>d</zswitch>",
       "ab2"},
      {"<zswitch>a<zcase condition=\"false\">1</zcase>tail</zswitch>", "atail"},
      {"<zswitch><zlang en fi>lang</zlang><zcase>other</zcase></zswitch>", "lang"},
      {"<zswitch><zlang sv de>lang</zlang><zcase>other</zcase></zswitch>", "other"},
      {"<zswitch><zlang>any</zlang></zswitch>", "any"},
  };
  SetVariable("key", "k1");
  ExpectBodies(cases, [](GHttpRequest& request) { request.GetLanguage("fi"); });
}

TEST_F(ConditionalTags, ErrorsOfTheBranches) {
  // A scope zonchange cannot find; a condition that is no boolean.
  Outcome outcome = Generate("<zonchange usescope=\"nowhere\" name=\"x\">A</zonchange>");
  EXPECT_EQ(outcome.code, "H008");
  EXPECT_EQ(outcome.errmsg, "Cannot find scope 'nowhere' to use");
  outcome = Generate("<zswitch><zcase cond=\"'text'\">1</zcase></zswitch>");
  EXPECT_EQ(outcome.code, "S006");
  // An error inside the zelse of a false zif goes on to the page; the flag
  // is back once the zif is left.
  bool flag_after = true;
  action().after = [&](GHttpRequest& request) { flag_after = request.GetBranchFlag(); };
  outcome = Generate("<zif cond=\"false\"><zelse>a<zprobe do=\"raise\"/>b</zelse><zelse>c</zelse></zif>");
  EXPECT_EQ(outcome.code, "Z999");
  EXPECT_EQ(outcome.body.substr(0, 2), "a<");
  EXPECT_FALSE(flag_after);
  // An error of the matched case goes on.
  outcome = Generate("<zswitch>a<zcase>b<zprobe do=\"raise\"/>c</zcase>d</zswitch>");
  EXPECT_EQ(outcome.code, "Z999");
  EXPECT_EQ(outcome.body.substr(0, 3), "ab<");
}

std::vector<std::string>& HandledCodes() {
  static std::vector<std::string> codes;
  return codes;
}

void RecordHandler(GPagePart&, const ErrorHandlerCall& call, GHttpRequest&) { HandledCodes().push_back(call.code.str()); }

TEST_F(ConditionalTags, ASwitchGoesOnAfterAHandledError) {
  HandledCodes().clear();
  InstallErrorHandlerRunner(RecordHandler);
  SetHandler("Z*", "on_error");
  const Outcome outcome =
      Generate("<zswitch>a<zprobe do=\"raise\"/>b<zcase cond=\"false\">1</zcase><zcase>2</zcase></zswitch>");
  EXPECT_EQ(outcome.body, "ab2");
  EXPECT_EQ(outcome.code, "");
  EXPECT_EQ(HandledCodes(), (std::vector<std::string>{"Z999"}));
}

TEST(ConditionalTagsParse, WrongCombinationsAreRefused) {
  ScopedRealTags tags;
  const Refusal cases[] = {
      {"<zif>", "zif", "required attribute 'condition' missing"},
      {"<zonchange value=\"1\">", "zonchange", "required attribute 'name' missing"},
      {"<zonchange name=\"n\" cond=\"true\">", "zonchange", "unknown attribute cond='true'"},
      {"<zif cond=\"true\"><zcase>", "zcase", "parent is of type 'zif' when it should be a 'zswitch' tag"},
      {"<zif cond=\"true\"><zlang en>", "zlang", "parent is of type 'zif' when it should be a 'zswitch' tag"},
      {"<zswitch><zelse>", "zelse", "parent is of type 'zswitch' when it should be a 'zif' or a 'zonchange' tag"},
      {"<zelse>", "zelse", "parent is of type '' when it should be a 'zif' or a 'zonchange' tag"},
      {"<zswitch on=\"x\">", "zswitch", "unknown attribute on='x'"},
      {"<zif cond=\"true\"><zelse cond=\"x\">", "zelse", "unknown attribute cond='x'"},
  };
  ExpectRefused(cases);
}

}  // namespace
