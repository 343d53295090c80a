// The application object as the values' way to the calling thread's object,
// and through it to the request's variables.
#include <gtest/gtest.h>

#include <thread>

#include "engine/values/access/variable_access.h"
#include "engine/values/scopes/gscope.h"
#include "tests/engine/core/global/global_test_fixture.h"

namespace {

using ValuesThreadLookupTest = GlobalTest;

// The scanner at the end of an expression, without markers.
struct EndOfText : ScannerView {
  // Nothing follows the token, so a lookup has only the next character it is given to go by.
  std::string_view GetTextAfterToken() const override { return {}; }
  int GetStrictness() const override { return 0; }
};

TEST_F(ValuesThreadLookupTest, TheValuesFindTheCallingThreadsObjectMadeOnFirstNeed) {
  // A new thread has no object yet, so the first call has to make one.
  std::thread([&] {
    ValuesThread* found = CurrentValuesThread();
    ASSERT_NE(found, nullptr);
    // The values and the application object must agree on one object for the thread, not keep one
    // each.
    EXPECT_EQ(found, global_.GetThread(false));
    EXPECT_EQ(CurrentValuesThread(), found);
  }).join();
  EXPECT_EQ(global_.threads_made, 1);
}

// A plain TEST without the fixture, whose own application object would still be alive at the
// check.
TEST(ValuesThreadLookupWithoutApplicationTest, NoThreadHasAnObjectOnceTheApplicationObjectIsGone) {
  { TestGlobal global; }
  EXPECT_EQ(CurrentValuesThread(), nullptr);
}

TEST_F(ValuesThreadLookupTest, AnExpressionReadsAndAssignsTheVariablesOfTheRequestItsThreadServes) {
  global_.on_main = [](FakeThreadRequest& request) {
    // The calls below are handed neither the request nor its scopes; they can reach this scope
    // only through the calling thread's object.
    request.scopes.PushScope(new GScope("var"));
    const EndOfText scanner;
    ZenItem target;
    target.SetIdentifier("x");
    // "x" does not exist yet; the '=' says that an assignment follows.
    zenop::LookupVariable(target, '=', scanner);
    zenop::Assign(target, ZenItem(5.0, 0));
    EXPECT_EQ(target.GetError().get(), nullptr);

    ZenItem read;
    read.SetIdentifier("x");
    zenop::LookupVariable(read, ';', scanner);
    EXPECT_EQ(read.GetNumber(), 5);
    // The qualified name finds the same 5, so the assignment went into this request's scope "var".
    EXPECT_EQ(request.scopes.GetVariable("var::x", 0)->GetNumber(), 5);
    return HSE_STATUS_SUCCESS;
  };
  TestHost host("/a.zml");
  global_.ProcessRequest(host.ecb());
}

}  // namespace
