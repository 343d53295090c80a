/*
 * Checks three routines over raw memory: a byte-pattern search, a line-feed count and a 16-bit
 * hash. The search and the count use fixed inputs, while the hash is also compared with a plain
 * byte-by-byte loop written out here, so a faster path must give the very same numbers.
 */
#include "engine/foundation/text/memory_scan.h"

#include <gtest/gtest.h>

namespace {

TEST(MemSearchTest, Cases) {
  const char buffer[] = "ab\0cab\0cd";
  // Drops the closing NUL but keeps the two inside, which leaves 9 bytes: a b NUL c a b NUL c d. A
  // pattern length of -1 lets the pattern end at its own NUL, so "\0c" needs its explicit 2 to be
  // found at offset 2.
  const int length = sizeof buffer - 1;
  struct Case {
    const char* pattern;
    int pattern_length;
    int expected;  // offset, -1 for none
  };
  const Case cases[] = {
      {"ab", -1, 0}, {"cab", -1, 3}, {"\0c", 2, 2}, {"b\0cd", 4, 5}, {"cd", -1, 7},
      {"x", -1, -1}, {"cdx", 3, -1}, {"", -1, 0},   {"ab", 0, 0},
  };
  for (const Case& c : cases) {
    const char* found = MemSearch(buffer, length, c.pattern, c.pattern_length);
    EXPECT_EQ(found ? found - buffer : -1, c.expected) << c.pattern << "/" << c.pattern_length;
  }
  EXPECT_EQ(MemSearch(buffer, 0, "", -1), nullptr) << "an empty buffer finds nothing, not even \"\"";
  EXPECT_EQ(MemSearch(buffer, -3, "ab", -1), nullptr);
  EXPECT_EQ(MemSearch(buffer, 2, "abc", -1), nullptr) << "the pattern must lie inside the length";
}

TEST(CountLinesTest, CountsLineFeedsUpToLengthOrNul) {
  EXPECT_EQ(CountLines("a\nb\nc", 5), 2);
  EXPECT_EQ(CountLines("a\nb\nc", 2), 1);
  // The NUL at index 2 ends the count, so the two line feeds behind it are left out.
  EXPECT_EQ(CountLines("a\n\0\n\n", 5), 1);
  EXPECT_EQ(CountLines("\r\n\r\n", 4), 2);
  EXPECT_EQ(CountLines("", 0), 0);
  EXPECT_EQ(CountLines(nullptr, 4), 0);
}

TEST(HashMemory16Test, FollowsTheChecksumRule) {
  EXPECT_EQ(HashMemory16(nullptr, 10), 0xDEAD);
  EXPECT_EQ(HashMemory16("", 0), 0);
  // h = 1 * 6151 = 6151, then 6151 * 53 + 'A' = 326068 mod 65536 = 63924.
  EXPECT_EQ(HashMemory16("A", 1), 63924);
  // Computed the long way for a longer block, bytes from 0x80 up included.
  const unsigned char block[] = {0x00, 0xFF, 0x80, 'z', 0x10, 0x7F};
  uint32_t h = (6 * 6151) % 65536;
  for (unsigned char b : block) h = (h * 53 + b) % 65536;
  EXPECT_EQ(HashMemory16(block, 6), h);
  // Order matters: on top of the same start value, "ab" adds 97 * 53 + 98 = 5239 and "ba" adds 98
  // * 53 + 97 = 5291.
  EXPECT_NE(HashMemory16("ab", 2), HashMemory16("ba", 2));
}

// Every length up to several blocks of the wide path, from every start
// within a block, bytes of every value.
TEST(HashMemory16Test, BlocksOfEveryLengthAndStartFollowTheByteByByteRule) {
  unsigned char block[600];
  // 97 is odd, so any 256 bytes in a row hold each value once.
  for (int i = 0; i < 600; ++i) block[i] = static_cast<unsigned char>(i * 97 + 13);
  for (int start = 0; start < 16; ++start) {
    for (int length = 0; start + length <= 600; ++length) {
      uint32_t h = (static_cast<uint32_t>(length) * 6151) % 65536;
      for (int i = 0; i < length; ++i) h = (h * 53 + block[start + i]) % 65536;
      ASSERT_EQ(HashMemory16(block + start, length), h) << "start " << start << ", length " << length;
    }
  }
}

}  // namespace
