/*
 * Checks in-place slash conversion, trimmed copies of C strings, and removal and replacement
 * inside a GStr. A copy made by StrDupTrim belongs to the caller and goes back through StrFree,
 * which the Dup helper does for each table row. The edit tests also fix what happens to positions
 * and counts that lie outside the text.
 */
#include "engine/foundation/text/text_edits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SlashesTest, TurnEverySlashInPlaceAndAcceptNull) {
  char path[] = "C:\\data\\in/x";
  BackslashesToSlashes(path);
  EXPECT_STREQ(path, "C:/data/in/x");
  SlashesToBackslashes(path);
  EXPECT_STREQ(path, "C:\\data\\in\\x");
  BackslashesToSlashes(nullptr);
  SlashesToBackslashes(nullptr);
}

// The copy, freed again; "<null>" for a null copy.
std::string Dup(const char* text, bool trim, int length) {
  char* copy = StrDupTrim(text, trim, length);
  // The text moves into a std::string before the free, since copy is null after StrFree.
  std::string result = copy ? copy : "<null>";
  StrFree(&copy);
  EXPECT_EQ(copy, nullptr) << "StrFree clears the pointer";
  return result;
}

TEST(StrDupTrimTest, Cases) {
  struct Case {
    const char* text;
    bool trim;
    int length;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, true, -1, "<null>"},
      {"  a b \r\n", false, -1, "  a b \r\n"},
      {"  a b \r\n", true, -1, "a b"},
      {"\t\r\n x", true, 1, "x"},        // leading blanks skipped before the length applies
      {"abc  def", true, 5, "abc"},      // the cut copy is trimmed at its end
      {"abcdef", false, 3, "abc"},
      {"ab", false, 10, "ab"},           // never reads past the NUL
      {" \t ", true, -1, ""},
      {"", false, -1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dup(c.text, c.trim, c.length), c.expected) << (c.text ? c.text : "null") << " " << c.length;
  }
  char* none = nullptr;
  // StrFree accepts a pointer that is already null as well as a null address.
  StrFree(&none);
  StrFree(nullptr);
}

TEST(StrRemoveTest, Cases) {
  struct Case {
    const char* text;
    int position, count;
    const char* expected;
  };
  // A negative count removes up to the end, and a count past the end is cut there. A position
  // below 0, or at or past the end, changes nothing.
  const Case cases[] = {
      {"abcdef", 1, 2, "adef"}, {"abcdef", 2, -1, "ab"}, {"abcdef", 4, 10, "abcd"},
      {"abcdef", 6, 1, "abcdef"}, {"abcdef", 9, 1, "abcdef"}, {"abcdef", -1, 1, "abcdef"},
      {"abcdef", 0, 0, "abcdef"},
  };
  for (const Case& c : cases) {
    GStr text(c.text);
    StrRemove(text, c.position, c.count);
    EXPECT_EQ(text, c.expected) << c.position << "," << c.count;
  }
}

TEST(StrReplaceAtTest, Cases) {
  struct Case {
    const char* text;
    int position, count;
    const char* replacement;
    const char* expected;
  };
  // Position 6, the end of "abcdef", still takes the replacement as an append, while 7 leaves the
  // text alone. A count of 0 inserts without removing, and -1 replaces up to the end.
  const Case cases[] = {
      {"abcdef", 1, 2, "XYZ", "aXYZdef"}, {"abcdef", 0, 0, ">", ">abcdef"},
      {"abcdef", 6, 3, "!", "abcdef!"},   {"abcdef", 4, 9, "", "abcd"},
      {"abcdef", 7, 1, "!", "abcdef"},    {"abcdef", 3, -1, "-", "abc-"},
  };
  for (const Case& c : cases) {
    GStr text(c.text);
    StrReplaceAt(text, c.position, c.count, c.replacement);
    EXPECT_EQ(text, c.expected) << c.position << "," << c.count;
  }
}

TEST(StrEditTest, LeavesOtherHoldersOfTheStringAlone) {
  GStr original("shared text");
  // Both edits go through this copy: "shared text" loses 7 characters, then "text" gains "a " in
  // front. Neither step may show in the original.
  GStr edited = original;
  StrRemove(edited, 0, 7);
  StrReplaceAt(edited, 0, 0, "a ");
  EXPECT_EQ(edited, "a text");
  EXPECT_EQ(original, "shared text");
}

}  // namespace
