// random over many draws: uniform over its range, every value reached, and
// an independent sequence per thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "engine/funcs/numbers/number_handlers.h"
#include "engine/funcs/numbers/thread_random.h"

namespace {

// One random(bound), as the registry calls it.
double Draw(double bound) {
  ZenItem argument(bound, 0), result;
  PositionalArguments arguments(1, 0, 0);
  arguments.Set(0, argument);
  numbers::Random(result, arguments);
  return result.GetNumber();
}

// Counts of each value over `draws` draws of random(bound).
std::vector<int> Histogram(int bound, int draws) {
  std::vector<int> counts(static_cast<size_t>(bound));
  for (int i = 0; i < draws; ++i) {
    const double value = Draw(bound);
    EXPECT_TRUE(value >= 0 && value < bound) << value;
    if (value >= 0 && value < bound) ++counts[static_cast<size_t>(value)];
  }
  return counts;
}

double ChiSquare(const std::vector<int>& counts, int draws) {
  const double expected = static_cast<double>(draws) / static_cast<double>(counts.size());
  double sum = 0;
  for (int count : counts) sum += (count - expected) * (count - expected) / expected;
  return sum;
}

// 255 degrees of freedom: the mean is 255 and the standard deviation about
// 22.6; 400 lies more than six deviations out, so a sound generator fails
// it about once in a billion runs.
TEST(RandomDraws, EveryByteValueComesAboutEquallyOften) {
  constexpr int kDraws = 100000;
  const std::vector<int> counts = Histogram(256, kDraws);
  for (size_t value = 0; value < counts.size(); ++value) EXPECT_GT(counts[value], 0) << value;
  EXPECT_LT(ChiSquare(counts, kDraws), 400.0);
}

// A range whose top byte is 1 needs that top value drawn too: 256..299 come.
TEST(RandomDraws, ReachesTheTopOfARangeJustAboveAByte) {
  constexpr int kDraws = 30000;
  const std::vector<int> counts = Histogram(300, kDraws);
  int above_byte = 0;
  for (size_t value = 256; value < counts.size(); ++value) above_byte += counts[value];
  // 44 of 300 values: about 4400 draws, far from 0.
  EXPECT_GT(above_byte, 3000);
  EXPECT_LT(ChiSquare(counts, kDraws), 480.0);  // 299 degrees of freedom, six deviations out
}

TEST(RandomDraws, ANegativeBoundCountsAsUnsigned) {
  const double value = Draw(-1);
  EXPECT_GE(value, 0);
  EXPECT_LT(value, 4294967295.0);
}

TEST(RandomDraws, EachThreadDrawsItsOwnSequence) {
  const auto sequence = [] {
    std::vector<uint32_t> drawn(64);
    for (uint32_t& value : drawn) value = DrawThreadRandom();
    return drawn;
  };
  std::vector<uint32_t> first, second;
  std::thread a([&] { first = sequence(); });
  std::thread b([&] { second = sequence(); });
  a.join();
  b.join();
  EXPECT_NE(first, second);
  for (uint32_t value : first) EXPECT_LE(value, 32767u);
}

}  // namespace
