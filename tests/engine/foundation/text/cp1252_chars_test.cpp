/*
 * Checks how the cp1252 functions classify single bytes of Windows-1252 and change their case,
 * first on chosen pairs and then over the whole byte range. The string functions Lower, HasUpper
 * and EqualNoCase are tested on top of that, also against each other.
 */
#include "engine/foundation/text/cp1252_chars.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp1252Chars, CasePairsAndLettersWithoutCase) {
  struct Case {
    unsigned char upper, lower;
  };
  // The distance between the cases is not constant: 0x20 for A and a, 0x10 for 0x8A and 0x9A, and
  // 0x60 for 0x9F and 0xFF.
  for (const Case c : {Case{'A', 'a'}, Case{'Z', 'z'}, Case{0xC4, 0xE4}, Case{0xC5, 0xE5}, Case{0xD6, 0xF6},
                       Case{0xC0, 0xE0}, Case{0xDE, 0xFE}, Case{0x8A, 0x9A}, Case{0x8C, 0x9C}, Case{0x8E, 0x9E},
                       Case{0x9F, 0xFF}}) {
    EXPECT_EQ(cp1252::ToLower(c.upper), c.lower) << int(c.upper);
    EXPECT_EQ(cp1252::ToUpper(c.lower), c.upper) << int(c.lower);
    EXPECT_TRUE(cp1252::IsUpper(c.upper));
    EXPECT_TRUE(cp1252::IsLower(c.lower));
  }
  for (unsigned char c : {0xDF, 0x83, 0xB5}) {  // ß ƒ µ: lower case only
    EXPECT_TRUE(cp1252::IsLower(c));
    // Their capitals have no code in Windows-1252, so the byte has to come back unchanged.
    EXPECT_EQ(cp1252::ToUpper(c), c);
  }
  for (unsigned char c : {0xAA, 0xBA}) {  // ª º
    EXPECT_TRUE(cp1252::IsAlpha(c));
    EXPECT_FALSE(cp1252::IsUpper(c) || cp1252::IsLower(c));
  }
  // 0xD7 and 0xF7 lie amid the accented letters and exactly 0x20 apart, so a plain range with an
  // offset would take them for a case pair.
  for (int c : {0xD7, 0xF7, 0x80, int{'1'}, int{'_'}}) {  // × ÷ €
    EXPECT_FALSE(cp1252::IsAlpha(c)) << int(c);
    EXPECT_EQ(cp1252::ToLower(c), c);
  }
}

TEST(Cp1252Chars, HasUpperExactlyWhenLoweringChangesTheText) {
  // Starts at 1 because the comparison goes through c_str(), which would end the text at a zero
  // byte.
  for (int i = 1; i < 256; ++i) {
    const std::string text = std::string("ab") + static_cast<char>(i) + "z";
    EXPECT_EQ(cp1252::HasUpper(text), cp1252::Lower(text) != text.c_str()) << i;
  }
  EXPECT_FALSE(cp1252::HasUpper(""));
  EXPECT_TRUE(cp1252::HasUpper(std::string_view("a\0B", 3)));  // past an embedded NUL too
}

TEST(Cp1252Chars, EveryByteHasOneKind) {
  for (int i = 0; i < 256; ++i) {
    const auto c = static_cast<unsigned char>(i);
    // The tests are added up as 0 or 1. Tab and line break are both space and control, so a space
    // counts separately only when it is no control character, which leaves ' ' and 0xA0.
    const int kinds = cp1252::IsAlpha(c) + cp1252::IsDigit(c) + cp1252::IsPunct(c) + cp1252::IsCntrl(c) +
                      (cp1252::IsSpace(c) && !cp1252::IsCntrl(c));
    EXPECT_EQ(kinds, 1) << i;
    EXPECT_EQ(cp1252::IsGraph(c), cp1252::IsAlnum(c) || cp1252::IsPunct(c)) << i;
    EXPECT_EQ(cp1252::IsPrint(c), cp1252::IsGraph(c) || c == ' ' || c == 0xA0) << i;
  }
  EXPECT_TRUE(cp1252::IsSpace(0xA0));
  // 0x81 has no character assigned in Windows-1252 and counts as control, which keeps the sum at
  // one.
  EXPECT_TRUE(cp1252::IsCntrl(0x81));
  EXPECT_TRUE(cp1252::IsXDigit('f'));
  EXPECT_FALSE(cp1252::IsXDigit('g'));
  EXPECT_FALSE(cp1252::IsDigit(0xB2)) << "superscript two is no digit";
}

TEST(Cp1252Chars, LowerAndEqualNoCase) {
  // A hex escape takes in every hex digit after it. These bytes are followed by letters such as r
  // and S, which end the escape. An a or f there would change the byte.
  EXPECT_EQ(cp1252::Lower("\xC4rger-ABC_\xDF"), "\xE4rger-abc_\xDF");
  EXPECT_EQ(cp1252::Lower(""), "");
  EXPECT_TRUE(cp1252::EqualNoCase("\xC5SA", "\xE5sa"));
  EXPECT_FALSE(cp1252::EqualNoCase("abc", "abd"));
  EXPECT_FALSE(cp1252::EqualNoCase("abc", "ab"));
  EXPECT_TRUE(cp1252::EqualNoCase("", ""));
}

}  // namespace
