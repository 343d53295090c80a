#include "engine/funcs/lists/number_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace {

// What a stable sort by value gives: the order AscendingOrderOfNumbers must
// reproduce exactly, ties included.
std::vector<uint32_t> StableOrder(const std::vector<double>& numbers) {
  std::vector<uint32_t> order(numbers.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return numbers[a] < numbers[b]; });
  return order;
}

TEST(NumberOrderTest, SmallListsKeepEqualNumbersInTheirOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> cases = {
      {},
      {5},
      {2, 1, 2, 1},
      {0.0, -0.0, 0.0, -1, 1},
      {inf, -inf, 1e308, -1e308, 4.9e-324, -4.9e-324, 0},
      {0.1, 0.01, 100, 10, -0.5, -0.25},
  };
  for (const std::vector<double>& numbers : cases) {
    EXPECT_EQ(AscendingOrderOfNumbers(numbers), StableOrder(numbers)) << numbers.size() << " numbers";
  }
}

// Sizes on both sides of the change from comparisons to radix passes, with
// every kind of double and many ties; integers leave whole bytes equal in
// every key, which the radix sort skips.
TEST(NumberOrderTest, LongListsAgreeWithAStableSortOfEveryKindOfNumber) {
  std::mt19937_64 random(7);
  const double specials[] = {0.0, -0.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::max()};
  for (size_t size : {63u, 64u, 65u, 1000u, 10000u}) {
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<double> numbers;
      for (size_t i = 0; i < size; ++i) {
        if (kind == 0) numbers.push_back(static_cast<double>(random() % 1000));
        if (kind == 1) numbers.push_back(std::ldexp(static_cast<double>(random() % 2001) - 1000, int(random() % 200) - 100));
        if (kind == 2) numbers.push_back(random() % 4 == 0 ? specials[random() % 6] : double(int64_t(random())) / 7);
      }
      ASSERT_EQ(AscendingOrderOfNumbers(numbers), StableOrder(numbers)) << "size " << size << " kind " << kind;
    }
  }
}

}  // namespace
