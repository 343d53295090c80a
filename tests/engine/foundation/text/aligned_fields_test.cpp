/*
 * Compares the append functions with what snprintf writes for the same values, so printf is the
 * reference and the expected texts are not typed by hand. Texts, whole numbers and hex use chosen
 * values and widths. Fixed-point numbers also get a long random run.
 */
#include "engine/foundation/text/aligned_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Printf(const char* format, auto... values) {
  // The text has to fit, because snprintf returns the full length even when it cuts. The longest
  // one here is 1e300 with three decimals: 301 digits, the point and 3 more, 305 characters.
  char text[512];
  const int length = std::snprintf(text, sizeof text, format, values...);
  return std::string(text, static_cast<size_t>(length));
}

TEST(AlignedFields, TextsAreAlignedAndNeverCut) {
  struct Case {
    const char* text;
    int width;
  };
  for (const Case& c : {Case{"", 0}, Case{"", 3}, Case{"ab", 5}, Case{"abcdef", 3}, Case{"abc", 3}}) {
    // The bar shows that the functions append and keep what is already there.
    std::string left = "|", right = "|";
    AppendLeftAligned(left, c.text, c.width);
    AppendRightAligned(right, c.text, c.width);
    EXPECT_EQ(left, Printf("|%-*s", c.width, c.text)) << c.text << " " << c.width;
    EXPECT_EQ(right, Printf("|%*s", c.width, c.text)) << c.text << " " << c.width;
  }
}

TEST(AlignedFields, WholeNumbersAndHexAsPrintfWritesThem) {
  // The smallest long has no positive counterpart, so code that negates first and then writes
  // digits would overflow on it.
  const long numbers[] = {0, 7, -7, 123456, -123456, 12345678, std::numeric_limits<long>::min(),
                          std::numeric_limits<long>::max()};
  for (long number : numbers) {
    for (int width : {0, 3, 6, 25}) {
      std::string out;
      AppendNumber(out, number, width);
      EXPECT_EQ(out, Printf("%*ld", width, number)) << number << " " << width;
    }
    std::string hex;
    AppendUpperHex(hex, static_cast<unsigned long>(number));
    EXPECT_EQ(hex, Printf("%lX", static_cast<unsigned long>(number))) << number;
  }
}

// The rounding must be printf's exactly: ties and near-ties of the binary
// value decide the last digit.
TEST(AlignedFields, FixedNumbersRoundAsPrintfRounds) {
  // The seed is fixed, so a failing value comes up again in the next run. The numbers lie between
  // 0.001 and 10 million, and since 7 and 5 share no factor, negative ones meet each count of
  // decimals from 0 to 4.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> magnitude(-3, 7);
  for (int i = 0; i < 100000; ++i) {
    const double number = std::pow(10.0, magnitude(random)) * (i % 7 == 0 ? -1 : 1);
    const int decimals = i % 5;
    std::string out;
    AppendFixed(out, number, decimals, 6);
    ASSERT_EQ(out, Printf("%6.*f", decimals, number)) << number << " " << decimals;
  }
  // 2.5 is an exact tie and becomes 2 with no decimals, the even neighbour. 0.0015 has no exact
  // binary form, so the stored value decides. Rounding 999.95 to one decimal can carry into a new
  // digit.
  const double edges[] = {0.0, -0.0, 0.0005, 0.0015, 0.0025, 9.9995, 99.995, 999.95, 2.5, 1e300,
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  for (double number : edges) {
    for (int decimals : {0, 1, 3}) {
      std::string out;
      AppendFixed(out, number, decimals, 6);
      EXPECT_EQ(out, Printf("%6.*f", decimals, number)) << number << " " << decimals;
    }
  }
}

}  // namespace
