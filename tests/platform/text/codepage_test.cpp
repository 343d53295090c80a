/*
 * Tests conversion between Windows-1252, UTF-8, UTF-16 and other code pages. The 1252 table is
 * checked by round trips, by chosen rows and against the system's iconv. The remaining tests fix
 * what happens to text that cannot be converted: a character without a counterpart and malformed
 * input become replacements, while an unknown code page makes the call fail.
 */
#include "platform/text/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/base/last_error.h"

namespace {

using platform::Cp1252ToUtf8;
using platform::IsValidUtf8;
using platform::Utf8ToCp1252;

TEST(CodePage, EveryByteOf1252RoundTripsThroughUtf8) {
  for (int b = 0; b < 256; ++b) {
    // Built by length, so that byte 0 is a character here and not the end of the string.
    std::string one(1, static_cast<char>(b));
    std::string utf8 = Cp1252ToUtf8(one);
    EXPECT_EQ(Utf8ToCp1252(utf8), one) << "byte " << b;
    std::u16string wide;
    // Goes in by kSystemCodePage and comes back by the number 1252, so this also requires the
    // system code page to act as 1252.
    ASSERT_TRUE(platform::CodePageToUtf16(one, platform::kSystemCodePage, wide));
    std::string back;
    ASSERT_TRUE(platform::Utf16ToCodePage(wide, 1252, back));
    EXPECT_EQ(back, one) << "byte " << b;
  }
}

TEST(CodePage, TableMatchesWindows) {
  struct Row {
    unsigned char byte;
    char16_t unicode;
  };
  const Row rows[] = {
      {0x41, u'A'},    {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F},
      {0x90, 0x0090},  {0x9D, 0x009D}, {0x85, 0x2026}, {0x99, 0x2122}, {0x9F, 0x0178},
      {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}, {0x00, 0x0000},
  };
  for (const Row& r : rows) EXPECT_EQ(platform::Cp1252ToUnicode(r.byte), r.unicode) << int(r.byte);
  // U+20AC takes three bytes in UTF-8, while U+0081 takes two.
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xC2\x81");
}

// glibc's CP1252 as an independent oracle for every byte it defines; it
// rejects the five bytes that Windows maps to C1 controls.
TEST(CodePage, TableAgreesWithTheSystemConverterForEveryDefinedByte) {
  iconv_t cd = iconv_open("UTF-8", "CP1252");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int compared = 0;
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char out[8];
    char* in_ptr = &in;
    char* out_ptr = out;
    size_t in_left = 1;
    size_t out_left = sizeof out;
    // A call with null buffers puts the converter back into its initial state, so a byte that
    // failed cannot affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Bytes that the system converter rejects are skipped and not counted.
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1)) continue;
    EXPECT_EQ(Cp1252ToUtf8(std::string(1, in)), std::string(out, out_ptr - out)) << "byte " << b;
    ++compared;
  }
  iconv_close(cd);
  // 256 bytes less the 5 rejected ones; without this count a converter that refused everything
  // would pass.
  EXPECT_EQ(compared, 251);
}

TEST(CodePage, CharactersOutside1252BecomeQuestionMarksWithoutBestFit) {
  struct Row {
    const char* utf8;
    const char* cp1252;
  };
  // Each character gives one question mark, however many bytes it has: the six bytes of the fourth
  // row are two characters and give two.
  const Row rows[] = {
      {"\xEF\xBC\x82", "?"},          // full-width quotation mark, no look-alike '"'
      {"\xEF\xBC\x8F", "?"},          // full-width solidus
      {"\xC4\x81", "?"},              // a with macron
      {"\xE4\xB8\xAD\xE6\x96\x87", "??"},
      {"\xF0\x9F\x98\x80x", "?x"},    // outside the BMP: one character
      {"\xE2\x82\xAC 5", "\x80 5"},
  };
  for (const Row& r : rows) EXPECT_EQ(Utf8ToCp1252(r.utf8), r.cp1252) << r.utf8;
}

TEST(CodePage, InvalidUtf8BecomesReplacement) {
  struct Row {
    const char* utf8;
    const char* cp1252;
  };
  // The number of marks follows the malformed parts: C0 can start nothing, so C0 AF gives two, but
  // E2 82 is the beginning of a valid sequence and gives one. The first literal is split because a
  // hex escape would otherwise take the b as another digit.
  const Row rows[] = {
      {"a\xFF" "b", "a?b"},               // never valid
      {"\xC0\xAF", "??"},                 // overlong '/'
      {"\xE0\x80\xAF", "???"},            // overlong, three bytes
      {"\xED\xA0\x80", "???"},            // UTF-16 surrogate
      {"\xC3", "?"},                      // truncated at the end
      {"\xE2\x82" "A", "?A"},             // truncated in the middle
      {"\xF4\x90\x80\x80", "????"},       // beyond U+10FFFF
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Utf8ToCp1252(r.utf8), r.cp1252) << r.utf8;
    EXPECT_FALSE(IsValidUtf8(r.utf8)) << r.utf8;
  }
  // The last entry is U+FFFD itself, which is valid input, so finding that character in a result
  // does not prove the source was malformed.
  for (const char* valid : {"", "plain", "caf\xC3\xA9 \xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"}) {
    EXPECT_TRUE(IsValidUtf8(valid)) << valid;
  }
}

TEST(CodePage, Utf16Surrogates) {
  std::string utf8;
  // The character is a pair of UTF-16 units and must become one four-byte sequence, not two of
  // three bytes.
  ASSERT_TRUE(platform::Utf16ToCodePage(u"\U0001F600", platform::kCodePageUtf8, utf8));
  EXPECT_EQ(utf8, "\xF0\x9F\x98\x80");
  // A high surrogate followed by x has no partner; it becomes U+FFFD, EF BF BD in UTF-8, and the x
  // is kept.
  const char16_t lone[] = {0xD800, u'x', 0};
  ASSERT_TRUE(platform::Utf16ToCodePage(lone, platform::kCodePageUtf8, utf8));
  EXPECT_EQ(utf8, "\xEF\xBF\xBDx");
  std::u16string wide;
  ASSERT_TRUE(platform::CodePageToUtf16("\xF0\x9F\x98\x80", platform::kCodePageUtf8, wide));
  EXPECT_EQ(wide, u"\U0001F600");
}

TEST(CodePage, OtherCodePagesThroughIconv) {
  std::u16string wide;
  ASSERT_TRUE(platform::CodePageToUtf16("\xA4", 28605, wide));  // ISO-8859-15 euro
  EXPECT_EQ(wide, u"\u20ac");
  ASSERT_TRUE(platform::CodePageToUtf16("\xC0", 1251, wide));
  EXPECT_EQ(wide, u"\u0410");
  std::string out;
  // In 1251 the first character is C0 and the euro sign 88; the third has no place there and
  // becomes a question mark.
  ASSERT_TRUE(platform::Utf16ToCodePage(u"\u0410\u20ac\u4e2d", 1251, out));
  EXPECT_EQ(out, "\xC0\x88?");
}

TEST(CodePage, UnknownCodePageFails) {
  // Clears the code first, so that one left by an earlier call cannot satisfy the check.
  platform::SetLastError(0);
  std::u16string wide;
  EXPECT_FALSE(platform::CodePageToUtf16("x", 4242, wide));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
  std::string out;
  EXPECT_FALSE(platform::Utf16ToCodePage(u"x", 4242, out));
}

}  // namespace
