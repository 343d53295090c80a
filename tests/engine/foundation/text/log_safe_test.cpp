/*
 * Checks the text form that LogSafe gives to strings from outside: control characters come out as
 * visible escapes and the remaining bytes pass through unchanged. A table fixes single results,
 * then a string of all byte values but NUL tests that no line break survives.
 */
#include "engine/foundation/text/log_safe.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>

namespace {

TEST(LogSafeTest, ControlCharactersAreShownAndAllElseStays) {
  struct Case {
    std::string outside;  // std::string: a case may hold a NUL
    const char* shown;
  } cases[] = {
      {"report.txt", "report.txt"},
      {"", ""},
      {"C:\\data\\in\\a.txt", "C:\\data\\in\\a.txt"},                   // backslashes stay
      {"a\\nb", "a\\nb"},                                                // a backslash and "n" stay
      {"caf\xc3\xa9 \xe9t\xe9 100%.txt", "caf\xc3\xa9 \xe9t\xe9 100%.txt"},  // UTF-8 and Windows-1252 bytes
      {"x\n[2026-12-12 10:00:00.000] In drop: file 'y' processed",
       "x\\n[2026-12-12 10:00:00.000] In drop: file 'y' processed"},
      {"a\r\nb", "a\\r\\nb"},
      {"\ttab", "\\ttab"},
      {"end\n", "end\\n"},
      {"esc\x1b[2Jcleared", "esc\\x1b[2Jcleared"},
      {"del\x7f", "del\\x7f"},
      {std::string("nul\0after", 9), "nul\\x00after"},
      {"\x01\x1f\x20\x7e", "\\x01\\x1f ~"},
  };
  for (const Case& c : cases) {
    // The length is passed by hand, so the case with a NUL inside reaches GStr with all 9 bytes
    // rather than ending at "nul".
    GStr outside(c.outside.data(), static_cast<int>(c.outside.size()));
    EXPECT_EQ(LogSafe(outside), c.shown) << c.shown;
  }
}

TEST(LogSafeTest, ShownTextNeverHoldsALineBreak) {
  std::string every_byte;
  for (int c = 1; c < 256; ++c) every_byte += static_cast<char>(c);
  const GStr shown = LogSafe(GStr(every_byte.data(), static_cast<int>(every_byte.size())));
  EXPECT_EQ(shown.Find('\n'), -1);
  EXPECT_EQ(shown.Find('\r'), -1);
  // strlen stops at the first NUL, so equal lengths show that the result holds none.
  EXPECT_EQ(static_cast<size_t>(shown.GetLength()), strlen(shown.c_str()));
}

}  // namespace
