// Loop scopes: the "iter" counter, the valid-row check, and the list and
// hash walks that set the loop's variables.
#include "engine/values/scopes/giter_scope.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/loop_conditions.h"
#include "engine/values/scopes/scope_stack.h"
#include "tests/engine/foundation/error_test_fixture.h"

namespace {

class GIterScopeTest : public ErrorTestFixture {
 protected:
  GIterScopeTest() { stack_.PushScope(page_.get()); }

  std::string PageVariable(const char* name) {
    const refptr<ZenItem> found = page_->GetVariable(name, -1);
    return found ? found->GetString() : "(null)";
  }

  ScopeStack stack_;
  refptr<GScope> page_ = new GScope("page");
};

TEST_F(GIterScopeTest, IterCountsThePassesAndFollowsTheBody) {
  GIterScope loop("loop", nullptr, false, false);
  EXPECT_TRUE(loop.First());
  EXPECT_EQ(loop.GetIteration(), 1);
  EXPECT_EQ(loop.GetVariable("iter", 1)->GetNumber(), 1);
  EXPECT_TRUE(loop.Next());
  EXPECT_EQ(loop.GetVariable("iter", 1)->GetNumber(), 2);

  ZenItem ten(10.7, 1);
  loop.SetVariable("iter", &ten, false);  // the body moves the counter
  loop.Next();
  EXPECT_EQ(loop.GetVariable("iter", 1)->GetNumber(), 11);
  EXPECT_EQ(loop.GetVariable("iter", 1)->GetValue()->GetPrecision(), 0);
  EXPECT_EQ(loop.GetVariable("iter", 1)->GetName(), "iter");

  ZenItem text("x");
  loop.SetVariable("iter", &text, false);
  loop.Next();
  EXPECT_EQ(loop.GetIteration(), 4);
  EXPECT_EQ(loop.GetVariable("iter", 1)->GetNumber(), 4);

  loop.SetVariable("iter", &ten, false);
  loop.First();  // a number is kept by First
  EXPECT_EQ(loop.GetVariable("iter", 1)->GetNumber(), 10.7);
}

TEST_F(GIterScopeTest, APassFindsIterAgainAfterTheBodyRemovedItOrTheVariablesGrew) {
  GIterScope loop("loop", nullptr, false, false);
  loop.First();
  loop.Next();  // the pass found "iter" where it keeps it
  ASSERT_TRUE(loop.UnsetVariable("iter", true, -1));
  loop.Next();
  EXPECT_EQ(loop.GetVariable("iter", 1)->GetNumber(), 3) << "a removed counter restarts at the pass";

  ZenItem seven(7.0, 0);
  loop.SetVariable("iter", &seven, false);
  loop.Next();
  EXPECT_EQ(loop.GetVariable("iter", 1)->GetNumber(), 8);
  for (int i = 0; i < 40; ++i) loop.SetVariable(("v" + std::to_string(i)).c_str(), &seven, false);
  loop.Next();
  EXPECT_EQ(loop.GetVariable("iter", 1)->GetNumber(), 9) << "the variables grew and moved their entries";
}

TEST_F(GIterScopeTest, AValidIndexLiesBelowTheIterationNumber) {
  struct Case {
    int maximum;
    int passes;
    bool valid;
  };
  for (const Case& c : {Case{-1, 0, false}, Case{-1, 3, false}, Case{0, 0, false}, Case{0, 1, true},
                        Case{2, 2, false}, Case{2, 3, true}}) {
    SCOPED_TRACE(::testing::Message() << c.maximum << " " << c.passes);
    GIterScope rows("rows", nullptr, false, false);
    rows.SetMaximum(c.maximum);
    if (c.passes > 0) rows.First();
    for (int i = 1; i < c.passes; ++i) rows.Next();
    EXPECT_EQ(rows.IsValidIndex(), c.valid);
  }
}

ZenItem Row(double a, double b) {
  ZenItem row;
  row.SetList();
  const ZenItem first(a, 0), second(b, 0);
  row.AddToList(&first, "a", true);
  row.AddToList(&second, "b", true);
  return row;
}

TEST_F(GIterScopeTest, AListLoopSetsEachRowsMembersInItsScope) {
  const refptr<ZenItem> rows = new ZenItem();  // the loop keeps a reference
  rows->SetList();
  const ZenItem row1 = Row(1, 2), row2 = Row(3, 4);
  rows->AddToList(&row1, "first", true);
  rows->AddToList(&row2, nullptr, true);
  const refptr<GArrayIterScope> loop = new GArrayIterScope(stack_, "loop", nullptr, false, false);
  loop->Bind(rows.get(), "key", nullptr);
  const GScopeGuard guard(stack_, loop.get());

  ASSERT_TRUE(loop->First());
  EXPECT_EQ(loop->GetVariable("a", 1)->GetNumber(), 1);
  EXPECT_STREQ(loop->GetVariable("key", 1)->GetString(), "first");
  ASSERT_TRUE(loop->Next());
  EXPECT_EQ(loop->GetVariable("a", 1)->GetNumber(), 3);
  EXPECT_EQ(loop->GetVariable("b", 1)->GetNumber(), 4);
  EXPECT_STREQ(loop->GetVariable("key", 1)->GetString(), "");
  EXPECT_FALSE(loop->Next());
  EXPECT_EQ(loop->GetVariable("a", 1)->GetNumber(), 3);  // the last row's variables stay
  EXPECT_EQ(loop->GetVariable("iter", 1)->GetNumber(), 3);
}

TEST_F(GIterScopeTest, AListLoopWithAValueVariableSetsItThroughTheStack) {
  const refptr<ZenItem> rows = new ZenItem();  // the loop keeps a reference
  rows->SetList();
  const ZenItem one(1.0, 0), two(2.0, 0);
  rows->AddToList(&one, nullptr, true);
  rows->AddToList(&two, nullptr, true);
  const refptr<GArrayIterScope> loop = new GArrayIterScope(stack_, "loop", nullptr, false, false);
  loop->Bind(rows.get(), nullptr, "page::item");  // a qualified name reaches the scope named
  ASSERT_TRUE(loop->First());
  EXPECT_EQ(PageVariable("item"), "1");
  ASSERT_TRUE(loop->Next());
  EXPECT_EQ(PageVariable("item"), "2");
  EXPECT_FALSE(loop->Next());

  const refptr<GArrayIterScope> unbound = new GArrayIterScope(stack_, "loop", nullptr, false, false);
  EXPECT_FALSE(unbound->First());
}

// The names of the scope's variables in walking order, and the value variable's value.
std::string VariablesOf(const GScope& scope) {
  std::string names;
  scope.GetOwnVariables()->ForEach([&](const GVarNode& node) { names += std::string(node.GetName().view()) + ","; });
  return names + " item=" + scope.GetOwnVariables()->Find("item")->GetItem()->GetString();
}

// A pass may share the next row into the value variable's holder instead of
// unsetting and setting it, but only where both leave the variables in the
// same order, with the same walk state.
TEST_F(GIterScopeTest, AListLoopsValueVariableEndsEachPassAsAnUnsetAndASetLeaveIt) {
  const refptr<ZenItem> rows = new ZenItem();  // the loop keeps a reference
  rows->SetList();
  for (int i = 1; i <= 5; ++i) {
    const ZenItem row(static_cast<double>(i), 0);
    rows->AddToList(&row, nullptr, true);
  }
  const refptr<GArrayIterScope> loop = new GArrayIterScope(stack_, "loop", nullptr, false, false);
  loop->Bind(rows.get(), "key", "item");
  const GScopeGuard guard(stack_, loop.get());
  ASSERT_TRUE(loop->First());
  EXPECT_EQ(VariablesOf(*loop), "iter,key,item, item=1");
  const GVarNode* node = loop->GetOwnVariables()->Find("item");

  ASSERT_TRUE(loop->Next());
  EXPECT_EQ(VariablesOf(*loop), "iter,key,item, item=2");
  EXPECT_EQ(loop->GetOwnVariables()->Find("item"), node) << "the last entry is replaced in place";

  ZenItem other(0.0, 0);
  loop->SetVariable("other", &other, true);  // the body adds a variable after it
  ASSERT_TRUE(loop->Next());
  EXPECT_EQ(VariablesOf(*loop), "iter,key,other,item, item=3");

  ASSERT_TRUE(loop->UnsetVariable("key", true, -1));  // the key comes back before the value
  ASSERT_TRUE(loop->Next());
  EXPECT_EQ(VariablesOf(*loop), "iter,other,key,item, item=4");

  ASSERT_NE(loop->FirstVariable(), nullptr);  // a walk of the variables, which the unset ends
  ASSERT_TRUE(loop->Next());
  EXPECT_EQ(VariablesOf(*loop), "iter,other,key,item, item=5");
  EXPECT_FALSE(loop->GetOwnVariables()->IsWalking());
  EXPECT_FALSE(loop->Next());
}

TEST_F(GIterScopeTest, RowsThatAreNoListsAreReportedWhenNoValueVariableIsGiven) {
  const refptr<ZenItem> rows = new ZenItem();  // the loop keeps a reference
  rows->SetList();
  const ZenItem scalar(1.0, 0);
  rows->AddToList(&scalar, nullptr, true);
  const refptr<GArrayIterScope> loop = new GArrayIterScope(stack_, "loop", nullptr, false, false);
  loop->Bind(rows.get(), nullptr, nullptr);
  EXPECT_TRUE(loop->First());
  EXPECT_NE(ErrorLog().find("Warning: array-items in zrepeat are not arrays!\n\tYou should use the 'valuevar' "
                            "attribute to assign items to a named variable."),
            std::string::npos);
}

TEST_F(GIterScopeTest, AHashLoopKeepsItsOwnPlace) {
  const refptr<ZenItem> hash = new ZenItem();
  hash->SetHash();
  for (const char* key : {"A", "b", "c"}) hash->SetHashItem(new ZenItem(key), key);
  const refptr<GHashIterScope> loop = new GHashIterScope(stack_, "loop", nullptr, false, false);
  loop->Bind(hash.get(), "page::k", "page::v");
  std::string seen;
  for (bool more = loop->First(); more; more = loop->Next()) {
    seen += PageVariable("k") + "=" + PageVariable("v") + ";";
    // Another walk of the hash's own cursor, and a change, do not disturb the loop.
    hash->GetHash()->First();
    hash->GetHash()->Next();
    if (seen.size() == 4) hash->SetHashItem(new ZenItem("late"), "d");
  }
  EXPECT_EQ(seen, "A=A;b=b;c=c;");
  EXPECT_EQ(loop->GetVariable("iter", 1)->GetNumber(), 4);

  loop->Bind(new ZenItem(1.0, 0), "page::k", nullptr);
  EXPECT_FALSE(loop->First());
}

// An evaluator that records what it was asked and answers from a table.
struct ScriptedConditions {
  ScriptedConditions() { InstallLoopConditionEvaluator(&Evaluate); }
  ~ScriptedConditions() { InstallLoopConditionEvaluator(nullptr); }
  static bool Evaluate(const GStr& text, const char* attribute) {
    asked() += std::string(attribute) + ":" + text.str() + ";";
    return text == "yes";
  }
  static std::string& asked() {
    static std::string texts;
    return texts;
  }
};

TEST_F(GIterScopeTest, ConditionsDecideFirstAndNextOnlyForALoopOfARequest) {
  ScriptedConditions conditions;
  conditions.asked().clear();
  const refptr<GArrayIterScope> loop = new GArrayIterScope(stack_, "loop", nullptr, false, false);
  const refptr<ZenItem> rows = new ZenItem();
  rows->SetList();
  const ZenItem one(1.0, 0), two(2.0, 0);
  rows->AddToList(&one, nullptr, true);
  rows->AddToList(&two, nullptr, true);
  loop->Bind(rows.get(), nullptr, "item");
  loop->SetInitCondition("yes");
  loop->SetIterCondition("no");
  EXPECT_TRUE(loop->First());
  EXPECT_FALSE(loop->Next());  // the repeat condition ends it with a row left
  EXPECT_EQ(conditions.asked(), "initcond:yes;itercond:no;");
  loop->SetInitCondition("no");
  EXPECT_FALSE(loop->First());

  // A scope outside a request's stack has no request to evaluate against.
  GIterScope detached("loop", nullptr, false, false);
  detached.SetInitCondition("no");
  EXPECT_TRUE(detached.First());
}

TEST_F(GIterScopeTest, WithoutAnEvaluatorALoopWithAConditionDoesNotRun) {
  GIterScope loop("loop", nullptr, false, false, &stack_);
  EXPECT_TRUE(loop.First());
  loop.SetIterCondition("true");
  EXPECT_FALSE(loop.Next());
}

}  // namespace
