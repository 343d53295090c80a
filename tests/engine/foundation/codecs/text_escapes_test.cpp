/*
 * Checks the escapes for backslashes, pattern characters, quotes and LIKE patterns. The functions
 * change their text in place: UnescapeBackslashes works on a plain char buffer, the others on a
 * GStr, which can grow. The table tests run through ExpectEscapes where the signature allows it.
 */
#include "engine/foundation/codecs/text_escapes.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/foundation/codecs/escape_cases.h"

namespace {

TEST(UnescapeBackslashesTest, Cases) {
  // Read from left to right, each pair used once: an escaped backslash before n gives a backslash
  // and an n, not a line feed. An unknown letter loses its backslash, and so does the end of the
  // text.
  const EscapeCase cases[] = {
      {"a\\nb", "a\nb"},     {"\\r\\t\\a\\f", "\r\t\a\f"}, {"\\\\", "\\"},
      {"\\\\n", "\\n"},      {"\\x\\\"", "x\""},           {"end\\", "end"},
      {"plain", "plain"},    {"", ""},
  };
  for (const EscapeCase& c : cases) {
    std::string text = c.text;
    UnescapeBackslashes(text.data());
    // The std::string keeps its old size, so the result is read as a C string, up to the NUL the
    // function wrote.
    EXPECT_STREQ(text.c_str(), c.expected) << c.text;
  }
  UnescapeBackslashes(nullptr);
}

TEST(QuoteMetaTest, Cases) {
  const EscapeCase cases[] = {
      {"a.b", "a\\.b"},
      {"tab\there", "tab\\there"},
      {"\n\r\a\f", "\\n\\r\\a\\f"},
      {"word_09", "word_09"},
      {"(x)*+?[]{}|^$\\", "\\(x\\)\\*\\+\\?\\[\\]\\{\\}\\|\\^\\$\\\\"},
      {"\xE4 ", "\\\xE4\\ "},    // ASCII classes only: a 1252 letter is quoted
  };
  ExpectEscapes(cases, QuoteMeta);
}

TEST(EscapeCharsTest, PutsTheEscapeBeforeEveryMember) {
  GStr text("a,b;c,,");
  EscapeChars(text, ",;", '^');
  EXPECT_EQ(text, "a^,b^;c^,^,");
  // The length of 3 keeps the NUL and the b after it in the text.
  GStr with_nul("a\0b", 3);
  EscapeChars(with_nul, "b", '\\');
  EXPECT_EQ(with_nul, GStr("a\0\\b", 4)) << "a NUL is never taken for a member of the set";
  GStr untouched("abc");
  EscapeChars(untouched, "", '\\');
  EscapeChars(untouched, nullptr, '\\');
  EXPECT_EQ(untouched, "abc");
}

TEST(QuoteEscapesTest, EscapeAndUnescapeAreInverse) {
  const EscapeCase cases[] = {
      {"it's \"x\" \\ y", "it\\'s \\\"x\\\" \\\\ y"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const EscapeCase& c : cases) {
    GStr text(c.text);
    EscapeQuotes(text);
    EXPECT_EQ(text, c.expected) << c.text;
    UnescapeQuotes(text);
    EXPECT_EQ(text, c.text);
  }
}

TEST(UnescapeQuotesTest, Cases) {
  const EscapeCase cases[] = {
      {"\\n\\t", "\\n\\t"},          // other backslashes stay
      {"\\\\\"", "\\\""},            // the escaped backslash is not scanned again
      {"\\'\\\"", "'\""},
      {"end\\", "end\\"},
  };
  ExpectEscapes(cases, UnescapeQuotes);
}

TEST(DoubleCharTest, DoublesEveryOccurrence) {
  GStr text("it's 'x'");
  DoubleChar(text, '\'');
  EXPECT_EQ(text, "it''s ''x''");
  GStr none("none");
  DoubleChar(none, '\'');
  EXPECT_EQ(none, "none");
}

TEST(EscapeLikePatternTest, WritesTheBracketForm) {
  GStr text("50%_[a]");
  // "]" needs no brackets, as it is special only after an open "[".
  EscapeLikePattern(text);
  EXPECT_EQ(text, "50[%][_][[]a]");
}

}  // namespace
