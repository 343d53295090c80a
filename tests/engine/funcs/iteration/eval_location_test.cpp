// eval on a thread that keeps script locations: a call failing inside the
// text names its line "of eval-call", and the frame of the call is popped
// after.
#include <gtest/gtest.h>

#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/funcs/library/function_library.h"
#include "engine/funcs/registry/zen_funcs.h"
#include "engine/values/expr/lexer_pool.h"
#include "tests/engine/core/thread/thread_test_fixture.h"

namespace {

// Stands in for the page whose parts the thread works on; any tag syntax error passed to it is
// dropped.
class Page : public PagePartView {
 public:
  GStr GetModelName() const override { return "/page.zml"; }
  void ThrowTagSyntaxError(const GStr&) override {}
};

// Hands out a reference to a slot per thread, so the fixture can fill and clear it. The provider
// lambdas below capture nothing and reach the fixture's thread through it.
GThread*& Installed() {
  thread_local GThread* installed = nullptr;
  return installed;
}

class EvalLocationTest : public ThreadTest {
 protected:
  EvalLocationTest() : thread_(NewThread()), registry_(FunctionFamilies()) {
    thread_->SetPagePart(&page_);
    thread_->SetLine(4);
    // Filled before the providers are installed, as the error state provider dereferences it
    // without a null check.
    Installed() = thread_.get();
    InstallValuesThreadProvider([]() -> ValuesThread* { return Installed(); });
    InstallThreadStateProvider([]() -> ThreadErrorState* { return &Installed()->GetErrorState(); });
    InstallFunctionRegistry(&registry_);
  }
  // Undoes the constructor in reverse: the providers go before the slot they read is cleared.
  ~EvalLocationTest() override {
    InstallFunctionRegistry(nullptr);
    InstallThreadStateProvider(nullptr);
    InstallValuesThreadProvider(nullptr);
    Installed() = nullptr;
  }

  // Declared before thread_, which gets its address: members are destroyed in reverse order, so
  // the page outlives the thread.
  Page page_;
  std::unique_ptr<GThread> thread_;
  ZenFuncs registry_;
};

TEST_F(EvalLocationTest, AFailedCallOnTheSecondLineNamesItAndTheFrameIsPoppedAfter) {
  PooledLexer lexer;
  lexer->Parse("eval(\"1 + 1\n+ iter()\")");
  ASSERT_NE(lexer->GetError(), nullptr);
  const ErrorAttribute* location = lexer->GetError()->Attributes().Find("location");
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(location->text.str(), "line 2 of eval-call");
  // The failure left eval early, yet its frame must be gone from the thread's location.
  EXPECT_EQ(thread_->GetLocation(true).str().find("eval-call"), std::string::npos);
}

}  // namespace
