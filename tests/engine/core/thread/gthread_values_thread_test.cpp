// The per-thread object as the values' thread: the request the values work
// with and the current line a call moves on.
#include <gtest/gtest.h>

#include "tests/engine/core/thread/thread_test_fixture.h"

namespace {

using GThreadValuesThreadTest = ThreadTest;

TEST_F(GThreadValuesThreadTest, TheValuesSeeTheCurrentRequestElseTheOneWithoutControlBlock) {
  refptr<FakeThreadRequest> outside = new FakeThreadRequest("(none)");
  // This request is what the values see whenever no control block is being served, before
  // RunRequest as well as after it.
  app_.next_request = outside;
  auto thread = NewThread();
  ValuesThread& values = *thread;
  EXPECT_EQ(values.GetRequest(), outside.get());

  refptr<FakeThreadRequest> served = new FakeThreadRequest("/a.zml");
  app_.next_request = served;
  // These checks run inside RunRequest, the only time the served request is current. The count of
  // main_runs below proves that they ran at all.
  served->main = [&] {
    EXPECT_EQ(values.GetRequest(), served.get());
    EXPECT_EQ(&values.GetRequest()->GetScopeStack(), &served->scopes);
    return HSE_STATUS_SUCCESS;
  };
  EXTENSION_CONTROL_BLOCK ecb{};
  thread->RunRequest(&ecb);
  EXPECT_EQ(served->main_runs, 1);
  EXPECT_EQ(values.GetRequest(), outside.get());
}

TEST_F(GThreadValuesThreadTest, WithoutRequestLayerTheValuesFindNoRequest) {
  auto thread = NewThread();
  EXPECT_EQ(static_cast<ValuesThread&>(*thread).GetRequest(), nullptr);
}

TEST_F(GThreadValuesThreadTest, AddingLinesMovesAKnownLineAndSettingRestoresIt) {
  auto thread = NewThread();
  ValuesThread& values = *thread;
  EXPECT_EQ(values.AddLine(2), -1);
  EXPECT_EQ(values.GetLine(), -1) << "an unknown line stays unknown";

  values.SetLine(10);
  const int32_t saved = values.AddLine(3);
  EXPECT_EQ(saved, 10);
  EXPECT_EQ(thread->GetLine(), 13);
  values.SetLine(saved);
  EXPECT_EQ(thread->GetLine(), 10);
}

}  // namespace
