/*
 * Exercises three outcomes of running a body under a time limit: its result is delivered, the
 * caller gives up at the limit, or an exception comes back as an outcome.
 */
#include "platform/threads/bounded_call.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace {

using platform::BoundedOutcome;
using platform::RunBounded;

TEST(BoundedCallTest, AFinishedBodyGivesItsResult) {
  int result = 0;
  EXPECT_EQ(RunBounded<int>([] { return 42; }, 5000, result), BoundedOutcome::kFinished);
  EXPECT_EQ(result, 42);
}

TEST(BoundedCallTest, AtTheLimitTheCallerLeavesAndTheHelperFinishesOnItsOwn) {
  // Captured by value as shared pointers, both promises stay alive for the helper, which outlives
  // the call and may still be inside set_value when the test returns.
  auto release = std::make_shared<std::promise<void>>();
  auto finished = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  int result = 7;
  EXPECT_EQ(RunBounded<int>(
                [released, finished] {
                  released.wait();
                  finished->set_value();
                  return 42;
                },
                20, result),
            BoundedOutcome::kTimedOut);
  EXPECT_EQ(result, 7) << "a late result never reaches the caller";
  release->set_value();
  finished->get_future().wait();
}

TEST(BoundedCallTest, AnExceptionInTheBodyDoesNotEndTheProcess) {
  int result = 0;
  EXPECT_EQ(RunBounded<int>([]() -> int { throw std::runtime_error("impersonation failed"); }, 5000, result),
            BoundedOutcome::kFailed);
}

}  // namespace
