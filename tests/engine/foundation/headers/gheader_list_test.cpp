/*
 * Checks how GHeaderList parses, stores, finds, removes and prints headers. Text goes in through
 * Parse or Set and is read back by name or as the whole printed block, which also shows order and
 * spelling. A later header of the same name replaces the earlier one and moves to the end, while a
 * removed name is still remembered as set. Headers are handed out by reference count, so one found
 * earlier survives its replacement.
 */
#include "engine/foundation/headers/gheader_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

void Parse(GHeaderList& list, const std::string& text) { list.Parse(text.data(), static_cast<int>(text.size())); }

// Turns a null result into visible text, so a missing header cannot be mistaken for one with an
// empty value.
std::string ValueOf(const GHeaderList& list, const char* name) {
  const GStr* value = list.GetValue(name);
  return value ? value->str() : "<null>";
}

TEST(GHeaderListTest, ParseKeepsTheLastOfEachNameAndSkipsLinesWithoutColon) {
  GHeaderList list;
  // "A" and "a" are one name: the last line replaces the first and is stored after B, which is why
  // B is printed first.
  Parse(list, "A: 1\r\nB:2\r\nbad line\r\na: 3");
  EXPECT_EQ(list.ToString(), "B: 2\r\na: 3\r\n\r\n") << "exactly two headers";
  EXPECT_EQ(ValueOf(list, "A"), "3");
  EXPECT_EQ(list.Find("a")->GetName(), "a") << "the name as given last";
  EXPECT_EQ(ValueOf(list, "b"), "2");
}

// Names are told apart by their first eight bytes and length: the case of
// any letter, in the first eight bytes and after them, must not matter. A
// line ":x" gives the empty name, which has no byte to fold.
TEST(GHeaderListTest, NamesOfEveryLengthAreFoundInAnyCase) {
  // The lengths 0, 1, 7, 8, 9, 15, 17 and 28 lie below, at and above the eight-byte boundary.
  const char* names[] = {"", "A", "Content", "Content-", "X-Custom1", "Accept-Encoding", "X-Forwarded-Proto", "X-Very-Long-Header-Name-0123"};
  GHeaderList list;
  for (const char* name : names) list.Set(name, GStr(name) + "!");
  for (const char* name : names) {
    std::string upper = name, lower = name;
    // The cast matters because toupper is undefined for negative char values other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ValueOf(list, upper.c_str()), std::string(name) + "!") << upper;
    EXPECT_EQ(ValueOf(list, lower.c_str()), std::string(name) + "!") << lower;
    EXPECT_TRUE(list.IsSet(GStr(lower.c_str())));
  }
  // '@' and '`' differ only in the bit that folds letters: not the same name.
  list.Set("X@", "at");
  EXPECT_EQ(ValueOf(list, "X`"), "<null>");
  EXPECT_EQ(ValueOf(list, "x@"), "at");
}

TEST(GHeaderListTest, ParseCutsOnlyLeadingBlanksAndTheCrBeforeLf) {
  GHeaderList list;
  Parse(list,
        "Name :  two words \t\n"
        "Tabbed:\tkept\r\n"
        "Colons: a:b:c\n"
        "Cr-Inside: x\ry\r\n"
        "\r\n"
        "Last: no line feed\r");
  EXPECT_EQ(ValueOf(list, "name "), "two words \t") << "the name is not trimmed, trailing blanks stay";
  EXPECT_EQ(ValueOf(list, "name"), "<null>");
  // Only spaces are cut in front of a value; a tab stays as its first character.
  EXPECT_EQ(ValueOf(list, "tabbed"), "\tkept");
  EXPECT_EQ(ValueOf(list, "colons"), "a:b:c");
  EXPECT_EQ(ValueOf(list, "cr-inside"), "x\ry");
  EXPECT_EQ(ValueOf(list, "last"), "no line feed\r") << "only a CR right before a LF is dropped";
}

TEST(GHeaderListTest, ParseReadsExactlyTheGivenLength) {
  GHeaderList list;
  const char text[] = "A: 1\nB: 2\nC: 3";
  // The length is 9, which ends right after "B: 2"; the third line follows in memory but must not
  // be read.
  list.Parse(text, static_cast<int>(std::strlen("A: 1\nB: 2")));
  EXPECT_EQ(list.ToString(), "A: 1\r\nB: 2\r\n\r\n");
  // A null text with a positive length, like a length of zero, adds nothing and leaves the stored
  // headers alone.
  list.Parse(nullptr, 5);
  list.Parse(text, 0);
  EXPECT_EQ(list.ToString(), "A: 1\r\nB: 2\r\n\r\n");
}

TEST(GHeaderListTest, NamesCompareWithoutAsciiCase) {
  GHeaderList list;
  list.Set("Content-Type", "text/plain");
  list.Set("CONTENT-type", "text/html; charset=x");
  EXPECT_EQ(ValueOf(list, "content-TYPE"), "text/html; charset=x");
  refptr<GHeader> found = list.Find("Content-Type");
  ASSERT_NE(found.get(), nullptr);
  // The header's own GetValue stops at the ';', while the list's GetValue returns the whole text.
  EXPECT_EQ(found->GetValue(), "text/html");
  EXPECT_EQ(found->GetName(), "CONTENT-type");
  EXPECT_EQ(list.Find("Missing").get(), nullptr);
  list.Set("\xC4rger", "1");
  EXPECT_EQ(ValueOf(list, "\xE4rger"), "<null>") << "1252 letters are not folded";
}

TEST(GHeaderListTest, ARemovedNameCountsAsSetAndSettingItLeavesTheRemovedList) {
  GHeaderList list;
  list.Set("Expires", "0");
  list.Remove("Expires");
  EXPECT_TRUE(list.IsSet("expires"));
  EXPECT_EQ(ValueOf(list, "expires"), "<null>");
  EXPECT_EQ(list.Find("expires").get(), nullptr);
  list.Remove("Never-Set");
  EXPECT_TRUE(list.IsSet("never-set")) << "a name is remembered even when nothing was removed";
  EXPECT_FALSE(list.IsSet("other"));

  list.Set("EXPIRES", "-1");
  EXPECT_EQ(ValueOf(list, "expires"), "-1");
  list.Remove("expires");
  list.Set("Expires", "again");
  // Removing another name must not disturb "Expires", which was removed and then set again: it
  // still has to be printed.
  list.Remove("X");
  EXPECT_TRUE(list.IsSet("expires"));
  EXPECT_EQ(list.ToString(), "Expires: again\r\n\r\n");
}

TEST(GHeaderListTest, AFoundHeaderOutlivesItsReplacement) {
  GHeaderList list;
  list.Set("A", "old");
  refptr<GHeader> held = list.Find("a");
  list.Set("a", "new");
  // Setting the name again stores a new header object instead of changing the old one, so the held
  // reference keeps its value.
  EXPECT_EQ(held->GetRawValue(), "old");
  EXPECT_EQ(ValueOf(list, "A"), "new");
}

TEST(GHeaderListTest, ToStringWritesNamesAsGivenInStoringOrder) {
  GHeaderList empty;
  EXPECT_EQ(empty.ToString(), "\r\n");
  GHeaderList list;
  list.Set("Content-Type", "text/html");
  list.Set("X-One", "1");
  list.Set("Cache-Control", "no-cache");
  // Replaces "X-One" with the new spelling and moves it behind "Cache-Control".
  list.Set("x-one", "2");
  EXPECT_EQ(list.ToString(), "Content-Type: text/html\r\nCache-Control: no-cache\r\nx-one: 2\r\n\r\n");
}

}  // namespace
