// expand names its own location in the errors of the references it expands,
// and gives the thread's location back however it ends.
#include <gtest/gtest.h>

#include "tests/engine/funcs/engine_thread_stage.h"

namespace {

using TextExpansion = EngineThreadStage;

TEST_F(TextExpansion, AFailingReferenceNamesTheLineOfTheExpandCall) {
  const stage::Outcome first = Eval("expand(\"${1+}\")");
  ASSERT_NE(first.error, nullptr);
  EXPECT_EQ(stage::AttributeOf(*first.error, "location"), "line 1 of expand-call");
  EXPECT_EQ(thread_->GetLocation(true).str(), "/page.zml:4");

  const stage::Outcome second = Eval("expand(\"a\\n\\nb ${nosuch[}\")");
  ASSERT_NE(second.error, nullptr);
  EXPECT_EQ(stage::AttributeOf(*second.error, "location"), "line 3 of expand-call");
  EXPECT_EQ(thread_->GetLocation(true).str(), "/page.zml:4");
}

TEST_F(TextExpansion, ExpandsAgainstTheRequestsVariables) {
  ASSERT_EQ(Eval("x = 6").error, nullptr);
  const stage::Outcome outcome = Eval("expand(\"x=$x, ${x*2}\")");
  ASSERT_EQ(outcome.error, nullptr);
  EXPECT_EQ(std::string(outcome.result->GetString()), "x=6, 12");
  EXPECT_EQ(thread_->GetLocation(true).str(), "/page.zml:4");
}

}  // namespace
