/*
 * Checks that a CompletionThread runs its jobs one after another on a single thread other than the
 * caller's, and that its destructor waits for them, including one posted by a running job.
 */
#include "engine/httpd/mapping/completion_thread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(CompletionThread, RunsJobsInOrderOnOneOtherThreadAndFinishesThemBeforeEnding) {
  std::mutex lock;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  {
    CompletionThread completions;
    for (int i = 0; i < 100; ++i) {
      completions.Post([&, i] {
        std::lock_guard<std::mutex> hold(lock);
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
    // A job that posts the next one, as a completion that writes again does.
    completions.Post([&] {
      // The destructor may already be waiting when this inner Post comes from the completion
      // thread; the job must still run.
      completions.Post([&] {
        std::lock_guard<std::mutex> hold(lock);
        order.push_back(100);
      });
    });
  }
  // The numbers 0 to 99 from the loop and 100 from the nested job; the job that posts it records
  // nothing.
  ASSERT_EQ(order.size(), 101u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  for (const std::thread::id& id : threads) {
    EXPECT_EQ(id, threads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

}  // namespace
