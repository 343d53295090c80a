/*
 * Checks that CallStackGuard pops a location frame at the end of its scope if, and only if, it was
 * told that one was pushed. The fixture puts a thread at /page.zml:4, and the tests read the
 * location chain before and after the guard's scope.
 */
#include "engine/core/thread/call_stack_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/engine/core/thread/thread_test_fixture.h"

namespace {

class Page : public PagePartView {
 public:
  GStr GetModelName() const override { return "/page.zml"; }
  void ThrowTagSyntaxError(const GStr&) override {}
};

class CallStackGuardTest : public ThreadTest {
 protected:
  CallStackGuardTest() : thread_(NewThread()) {
    thread_->SetPagePart(&page_);
    thread_->SetLine(4);
  }

  // Declared before thread_ and so destroyed after it, since the thread keeps a pointer to this
  // page.
  Page page_;
  std::unique_ptr<GThread> thread_;
};

TEST_F(CallStackGuardTest, PopsThePushedFrameHoweverTheScopeEnds) {
  try {
    const CallStackGuard frame(*thread_, thread_->PushLocation("from eval call at ", nullptr, false));
    thread_->SetEvalCall(true);
    thread_->SetLine(1);
    EXPECT_EQ(thread_->GetLocation(true).str(), "line 1 of eval-call\nfrom eval call at /page.zml:4");
    // Unwinding destroys the guard before the handler runs, so the line and the eval flag are back
    // by then.
    throw std::runtime_error("out");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(thread_->GetLocation(true).str(), "/page.zml:4");
}

TEST_F(CallStackGuardTest, PopsNothingWhenNothingWasPushed) {
  ASSERT_TRUE(thread_->PushLocation("from template call at ", nullptr, false));
  thread_->SetLine(2);
  { const CallStackGuard frame(*thread_, false); }
  EXPECT_EQ(thread_->GetLocation(true).str(), "/page.zml:2\nfrom template call at /page.zml:4");
}

}  // namespace
