#include "platform/threads/spread_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Every item is worked on once, in consecutive slices of nearly equal size,
// the first on the calling thread, and no more slices than items or threads.
TEST(SpreadWork, EachItemOnceInConsecutiveSlicesTheFirstOnTheCaller) {
  const struct {
    size_t count;
    unsigned threads;
    std::vector<std::pair<size_t, size_t>> slices;
  } cases[] = {
      {10, 3, {{0, 4}, {4, 7}, {7, 10}}},
      {9, 3, {{0, 3}, {3, 6}, {6, 9}}},
      {2, 4, {{0, 1}, {1, 2}}},  // no slice without an item
      {5, 1, {{0, 5}}},
      {5, 0, {{0, 5}}},  // no thread asked: the caller's
      {0, 4, {{0, 0}}},
  };
  for (const auto& c : cases) {
    std::mutex lock;
    std::vector<std::pair<size_t, size_t>> slices;
    std::vector<std::atomic<int>> visits(c.count);
    std::pair<size_t, size_t> callers{99, 99};
    const std::thread::id caller = std::this_thread::get_id();
    platform::SpreadWork(c.count, c.threads, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) ++visits[i];
      std::lock_guard<std::mutex> guard(lock);
      slices.emplace_back(begin, end);
      if (std::this_thread::get_id() == caller) callers = {begin, end};
    });
    std::sort(slices.begin(), slices.end());
    EXPECT_EQ(slices, c.slices) << c.count << " on " << c.threads;
    EXPECT_EQ(callers, c.slices.front()) << c.count << " on " << c.threads;
    for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(visits[i].load(), 1) << i;
  }
}

// Each slice but the caller's has a thread of its own.
TEST(SpreadWork, EachSliceHasAThreadOfItsOwn) {
  std::mutex lock;
  std::set<std::thread::id> threads;
  platform::SpreadWork(100, 4, [&](size_t, size_t) {
    std::lock_guard<std::mutex> guard(lock);
    threads.insert(std::this_thread::get_id());
  });
  EXPECT_EQ(threads.size(), 4u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u);
}

}  // namespace
