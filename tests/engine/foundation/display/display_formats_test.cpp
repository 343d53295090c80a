/*
 * Checks the display texts for sizes, durations and memory blocks, mostly at the values where the
 * form changes: the next unit, fewer decimals, one more field, a full or partial dump line.
 */
#include "engine/foundation/display/display_formats.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatSizeTest, Cases) {
  struct Case {
    double bytes;
    const char* expected;
  };
  // The decimals follow the size before rounding: 10239 is still below 10k and gives 10.00k, 10240
  // gives 10.0k. G is the largest unit, so 1024 of them stay G.
  const Case cases[] = {
      {0, "0"},                 {1023, "1023"},          {1024, "1.00k"},        {10239, "10.00k"},
      {10240, "10.0k"},         {102399, "100.0k"},      {102400, "100k"},       {1048575, "1024k"},
      {1048576, "1.00M"},       {10485760, "10.0M"},     {104857600, "100M"},    {1073741823, "1024M"},
      {1073741824, "1.00G"},    {1099511627776.0, "1024.00G"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.expected) << c.bytes;
}

TEST(FormatDurationTest, Cases) {
  struct Case {
    int64_t seconds;
    const char* expected;
  };
  // 90061 is 86400 + 3600 + 60 + 1. Once a unit shows, all smaller ones follow with two digits;
  // days are not padded.
  const Case cases[] = {
      {0, "00s"},        {7, "07s"},            {60, "01m00s"},         {125, "02m05s"},
      {3600, "01h00m00s"}, {86400, "1d00h00m00s"}, {90061, "1d01h01m01s"}, {1000000, "11d13h46m40s"},
      {3599, "59m59s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.expected) << c.seconds;
}

TEST(HexDumpTest, EmptyBlockGivesNothing) {
  EXPECT_EQ(HexDump("abc", 0), "");
  EXPECT_EQ(HexDump(nullptr, 8), "");
}

TEST(HexDumpTest, EightBytesMakeOneFullLine) {
  EXPECT_EQ(HexDump("ABCD\x01\x7F\x80z", 8), "    0000: 41 42 43 44 01 7F 80 7A \tABCD...z\n");
}

TEST(HexDumpTest, ThirteenBytesEndWithAPaddedPartialLine) {
  const std::string expected =
      "    0000: 48 65 6C 6C 6F 2C 20 77 \tHello, w\n"
      "    0008: 6F 72 6C 64 0A          \torld.\n";
  EXPECT_EQ(HexDump("Hello, world\n", 13).str(), expected);
  // The partial line's hex part is padded to the 30 characters of a full one.
  const std::string last = expected.substr(expected.find("    0008"));
  // The 30 are "0008: " with 6 characters and 8 bytes of 3 each, after an indent of 4.
  EXPECT_EQ(last.find('\t'), 4u + 30u);
}

}  // namespace
