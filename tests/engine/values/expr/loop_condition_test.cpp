// Loop conditions evaluated as expressions: against the request's scopes
// (the loop's own "iter" included), errors raised, and a value that is no
// boolean refused by the tag that runs the loop.
#include "engine/values/expr/loop_condition.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/values/scopes/giter_scope.h"
#include "engine/values/scopes/loop_conditions.h"
#include "tests/engine/values/expr/expr_fixture.h"
#include "tests/fakes/raised_error.h"

namespace {

// A template tag: its syntax error is S006 naming it.
class TagPart : public PagePartView {
 public:
  GStr GetModelName() const override { return "/page.zml"; }
  void ThrowTagSyntaxError(const GStr& message) override {
    const refptr<GErrMsg> error = new GErrMsg('S', 6);
    error->SetAttr("tagname", "zrepeat");
    error->SetAttr("file", "/page.zml");
    error->SetAttrNumber("line", 4);
    error->SetAttr("errmsg", message.c_str());
    throw new GFatalExc(error.get(), false);
  }
};

class LoopConditionTest : public ExpressionTest {
 protected:
  LoopConditionTest() { InstallLoopConditionEvaluator(&EvaluateLoopCondition); }
  ~LoopConditionTest() override { InstallLoopConditionEvaluator(nullptr); }

  // A loop on the request's stack, pushed as the innermost scope.
  refptr<GIterScope> PushedLoop(const char* init, const char* iter) {
    ScopeStack& stack = thread_.request->GetScopeStack();
    const refptr<GIterScope> loop = new GIterScope("loop", nullptr, false, false, &stack);
    loop->SetInitCondition(init);
    loop->SetIterCondition(iter);
    stack.PushScope(loop.get());
    return loop;
  }
};

TEST_F(LoopConditionTest, TheConditionsSeeTheRequestsVariablesAndTheLoopsCounter) {
  Eval("limit = 3");
  const refptr<GIterScope> loop = PushedLoop("var::limit > 0", "iter <= var::limit");
  int passes = 0;
  for (bool go = loop->First(); go; go = loop->Next()) ++passes;
  const int idle = LexerPool::ForThisThread().IdleCount();
  EXPECT_EQ(passes, 3);
  EXPECT_FALSE(PushedLoop("var::limit > 5", "")->First());
  // Each evaluation took a driver of the thread's pool and gave it back.
  EXPECT_EQ(LexerPool::ForThisThread().IdleCount(), idle);
}

TEST_F(LoopConditionTest, AnExpressionErrorIsRaised) {
  const refptr<GIterScope> loop = PushedLoop("1 / 0 == 1", "");
  const std::unique_ptr<GFatalExc> raised = CatchRaised([&] { loop->First(); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "S004");
  EXPECT_EQ(RaisedAttr(*raised, "errmsg"), "Division by zero");
}

TEST_F(LoopConditionTest, AValueThatIsNoBooleanIsTheTagsSyntaxErrorOrFalseOutsideTags) {
  const refptr<GIterScope> loop = PushedLoop("true", "iter");
  ASSERT_TRUE(loop->First());
  EXPECT_FALSE(loop->Next());

  TagPart tag;
  thread_.page_part = &tag;
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { loop->Next(); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "S006");
  EXPECT_EQ(RaisedAttr(*raised, "errmsg"),
            "Expression error in itercond attribute.\n\tExpression must evaluate to a boolean!");
  loop->SetInitCondition("'yes'");
  raised = CatchRaised([&] { loop->First(); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedAttr(*raised, "errmsg"),
            "Expression error in initcond attribute.\n\tExpression must evaluate to a boolean!");
}

}  // namespace
