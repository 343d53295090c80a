/*
 * Checks the conversions between decimal text and double in both directions, and the truncation of
 * a double to 32 bits. Tables pin down the edge cases by hand, while generated values are compared
 * with an independent reference: strtod for reading, and snprintf applied to an explicitly rounded
 * double for printing. The generators start from fixed states, so a failing value comes back on
 * the next run. Formatting writes a terminated text into a caller's buffer of kNumberTextSize and
 * returns its length without the terminator.
 */
#include "engine/values/numbers/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// `scanned` counts the characters consumed, leading white space included: "  -2.5xyz" gives 2 + 4
// = 6. It is 0 when no number was found, which tells "abc" from a real zero.
struct ReadCase {
  const char* text;
  double value;
  int scanned;
};

TEST(ReadDecimalPrefix, TakesDecimalsOnly) {
  // An exponent counts when digits follow it, so "2e+" stops after the 2. A second point or comma
  // ends the number. Values too large are clamped to DBL_MAX with their sign and those too small
  // become 0, yet the whole text counts as scanned.
  const ReadCase cases[] = {
      {"12", 12, 2},          {"  -2.5xyz", -2.5, 6}, {"+7", 7, 2},       {"3,75", 3.75, 4},
      {"1e5", 1e5, 3},        {"1E-2", 0.01, 4},      {"2e", 2, 1},       {"2e+", 2, 1},
      {".5", 0.5, 2},         {"5.", 5, 2},           {"1.2.3", 1.2, 3},  {"12abc", 12, 2},
      {"0x10", 0, 1},         {"inf", 0, 0},          {"nan", 0, 0},      {"-inf", 0, 0},
      {"", 0, 0},             {".", 0, 0},            {"-", 0, 0},        {"abc", 0, 0},
      {"\t\n 42", 42, 5},     {"1,5,6", 1.5, 3},      {"007", 7, 3},      {"1e400", DBL_MAX, 5},
      {"-1e400", -DBL_MAX, 6}, {"1e-400", 0, 6},      {"0.0e999", 0, 7},
  };
  for (const ReadCase& c : cases) {
    const DecimalPrefix read = ReadDecimalPrefix(c.text);
    EXPECT_EQ(read.value, c.value) << c.text;
    EXPECT_EQ(read.scanned, c.scanned) << c.text;
  }
}

TEST(ReadDecimalPrefix, VeryLongNumbersKeepTheirMagnitude) {
  EXPECT_EQ(ReadDecimal(std::string(500, '9')), DBL_MAX);
  // The digits alone would overflow and those of the next line would vanish, so the exponent has
  // to be combined with the digit count before any clamping: 450 - 440 = 10 here, and -451 + 455 =
  // 4 below.
  EXPECT_DOUBLE_EQ(ReadDecimal("1" + std::string(450, '0') + "e-440"), 1e10);
  EXPECT_DOUBLE_EQ(ReadDecimal("0." + std::string(450, '0') + "1e455"), 1e4);
  EXPECT_EQ(ReadDecimalPrefix(std::string(600, '1')).scanned, 600);
}

// Every decimal reads as the correctly rounded double (what strtod gives),
// whichever way it is converted: short ones near the exact range's edges and
// many drawn at random.
TEST(ReadDecimalPrefix, ReadsTheCorrectlyRoundedDouble) {
  // 1e22 is the largest power of ten a double holds exactly, and 9007199254740993 is 2^53 + 1,
  // halfway between two doubles. 5e-324 reads as the smallest positive double.
  std::vector<std::string> texts = {
      "0.1",      "0.3",          "1e22",    "1e23",    "9e22",     "123456789012345e22", "1234567890123456",
      "1e-22",    "1e-23",        "5e-324",  "0.000001", "999999999999999", "9007199254740993",
      "4.35",     "1.7976931348623157e308", "2.2250738585072014e-308", "-0.0",  "-12.5e-3"};
  // The state must not be zero, since xorshift would then yield zeros forever.
  uint64_t state = 88172645463325252ull;  // xorshift: the same texts each run
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text = std::to_string(next() % 1000000000000000000ull).substr(0, 1 + next() % 19);
    // The point may land before the first digit or after the last, which gives forms such as ".5"
    // and "5.".
    const size_t point = next() % (text.size() + 1);
    if (next() % 2) text.insert(point, ".");
    // The remainder runs from 0 to 60, so the exponents run from -30 to 30.
    if (next() % 2) text += "e" + std::to_string(static_cast<int>(next() % 61) - 30);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const double expected = std::strtod(text.c_str(), nullptr);
    const double read = ReadDecimal(text);
    EXPECT_EQ(read, expected) << text;
    // Equality treats -0.0 and 0.0 as the same, so the sign is compared separately.
    EXPECT_EQ(std::signbit(read), std::signbit(expected)) << text;
  }
}

struct FormatCase {
  double value;
  int precision;
  const char* text;
};

TEST(FormatRounded, RoundsHalfAwayFromZeroAtThePrecision) {
  // Adding a half and taking the floor is not enough for large odd values: 9007199254740991 + 0.5
  // is a tie that rounds to the even 9007199254740992. The sign comes from the value being below
  // zero, so -0.001 gives "-0.00" but -0.0 gives "0.00".
  const FormatCase cases[] = {
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {1.005, 2, "1.00"},  // 1.005 * 100 lies just below 100.5
      {1.0 / 3, 9, "0.333333333"},
      {-0.001, 2, "-0.00"},
      {0.5, 0, "1"},
      {1.5, 0, "2"},
      {0, 0, "0"},
      {-0.0, 2, "0.00"},
      {123.456, 1, "123.5"},
      {1, 16, "1.0000000000000000"},
      {12345678.9, 3, "12345678.900"},
      {0.125, 2, "0.13"},
      {9007199254740991, 0, "9007199254740991"},
      {-5705888585491005, 0, "-5705888585491005"},
      {4503599627370497, 1, "4503599627370497.0"},
      {-0.4, 0, "-0"},
      {-0.0, 0, "0"},
      {-3.5, 0, "-4"},
      {9007199254740992, 0, "9007199254740992"},
      {-9007199254740994, 0, "-9007199254740994"},
      {1e20, 0, "100000000000000000000"},
      {NAN, 0, "nan"},
  };
  for (const FormatCase& c : cases) {
    char buffer[kNumberTextSize];
    const int length = FormatRounded(c.value, c.precision, buffer);
    EXPECT_STREQ(buffer, c.text) << c.value << " p" << c.precision;
    EXPECT_EQ(length, static_cast<int>(std::string(c.text).size()));
  }
}

// Whole numbers print as their integers, the halves rounded away from zero,
// whatever the magnitude.
TEST(FormatRounded, WholeNumbersPrintTheirIntegersDigits) {
  char buffer[kNumberTextSize];
  // Below 2^53 a double holds each integer exactly, so std::to_string of the integer is a valid
  // reference. The steps run 1, 10, 73, 514 and so on; at 1 the inner list also yields zero.
  for (int64_t magnitude = 1; magnitude < (int64_t{1} << 53); magnitude = magnitude * 7 + 3) {
    for (const int64_t whole : {magnitude, -magnitude, magnitude - 1, 1 - magnitude}) {
      FormatRounded(static_cast<double>(whole), 0, buffer);
      EXPECT_EQ(std::string(buffer), std::to_string(whole));
    }
    // A half is still exact at this size, so the sum is a true tie: 10.5 must print 11 and -10.5
    // must print -11.
    if (magnitude < (int64_t{1} << 40)) {
      FormatRounded(static_cast<double>(magnitude) + 0.5, 0, buffer);
      EXPECT_EQ(std::string(buffer), std::to_string(magnitude + 1));
      FormatRounded(-static_cast<double>(magnitude) - 0.5, 0, buffer);
      EXPECT_EQ(std::string(buffer), std::to_string(-magnitude - 1));
    }
  }
}

// Below 2^50 units of the last decimal the digits are placed, not printed
// from the double: they must be what the double's exact decimal form gives.
TEST(FormatRounded, FractionsPrintWhatTheRoundedDoubleHolds) {
  char buffer[kNumberTextSize];
  char expected[kNumberTextSize];
  uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int round = 0; round < 200000; ++round) {
    const int precision = 1 + static_cast<int>(next() % 16);
    const int magnitude = static_cast<int>(next() % 20) - 4;
    // The shift leaves 53 random bits, and dividing by 2^53 gives a fraction in [0, 1). The power
    // of ten, from -4 to 15, then spreads the values over small and large sizes.
    double value = static_cast<double>(next() >> 11) / 9007199254740992.0 * std::pow(10.0, magnitude);
    if (next() & 1) value = -value;
    const double power = std::pow(10.0, precision);
    const double scaled = std::fabs(value) * power;
    // The limit is 2^52: from there on a double has no fraction left to round, and adding a half
    // could change it.
    const double units = scaled < 4503599627370496.0 ? std::floor(scaled + 0.5) : scaled;
    // Multiplying by the reciprocal can differ from a division in the last bit, which shows at
    // high precisions. Negating zero units gives -0.0, so snprintf prints the minus sign as well.
    const double printed = (value < 0 ? -units : units) * (1.0 / power);
    std::snprintf(expected, sizeof expected, "%.*f", precision, printed);
    const int length = FormatRounded(value, precision, buffer);
    ASSERT_STREQ(buffer, expected) << value << " p" << precision;
    ASSERT_EQ(length, static_cast<int>(std::strlen(expected)));
  }
  // 2^50 is 1125899906842624, so at two decimals 11258999068426.24 is the first value at that
  // limit and 11258999068426.23 the last one below it. -9.9999 covers a carry that adds a digit.
  const FormatCase edges[] = {
      {0.05, 2, "0.05"},    {-0.05, 2, "-0.05"},    {0.0001, 4, "0.0001"}, {-0.00004, 4, "-0.0000"},
      {125, 2, "125.00"},   {1.25, 1, "1.3"},       {0.995, 2, "1.00"},     {-9.9999, 3, "-10.000"},
      {11258999068426.23, 2, "11258999068426.23"},  {11258999068426.24, 2, "11258999068426.24"},
  };
  for (const FormatCase& c : edges) {
    FormatRounded(c.value, c.precision, buffer);
    EXPECT_STREQ(buffer, c.text) << c.value << " p" << c.precision;
  }
}

TEST(FormatRounded, HugeValuesPrintTheirDigits) {
  char buffer[kNumberTextSize];
  FormatRounded(1e300, 9, buffer);
  const std::string text(buffer);
  EXPECT_EQ(text.substr(0, 2), "10");
  EXPECT_EQ(text.size(), 301u + 10u);
  EXPECT_EQ(text.substr(text.size() - 10), ".000000000");
  // The sign, 309 digits, the point and 16 decimals make 327 characters, so kNumberTextSize must
  // leave room for at least 328 with the terminator.
  FormatRounded(-DBL_MAX, 16, buffer);
  EXPECT_EQ(std::string(buffer).substr(0, 4), "-179");
  FormatRounded(INFINITY, 2, buffer);
  EXPECT_STREQ(buffer, "inf");
}

// What matters is the value after truncation: 2147483647.9 still fits, 2147483648.0 does not.
// INT32_MIN is therefore ambiguous, being both a proper result (-2147483648.9) and the answer for
// NaN, the infinities and values out of range.
TEST(ToInt32, TruncatesAndMapsTheUnrepresentableToTheSmallest) {
  EXPECT_EQ(ToInt32(2.9), 2);
  EXPECT_EQ(ToInt32(-2.9), -2);
  EXPECT_EQ(ToInt32(2147483647.9), 2147483647);
  EXPECT_EQ(ToInt32(-2147483648.9), INT32_MIN);
  EXPECT_EQ(ToInt32(2147483648.0), INT32_MIN);
  EXPECT_EQ(ToInt32(-2147483649.0), INT32_MIN);
  EXPECT_EQ(ToInt32(NAN), INT32_MIN);
  EXPECT_EQ(ToInt32(INFINITY), INT32_MIN);
  EXPECT_EQ(ToInt32(-INFINITY), INT32_MIN);
}

}  // namespace
