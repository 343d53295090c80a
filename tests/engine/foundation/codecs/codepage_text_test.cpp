/*
 * Checks conversion between single-byte code pages and UTF-8 in both directions against literal
 * bytes. Code page 0 must give the same bytes as 1252 here, characters a page lacks must turn into
 * "?", and an unknown page must raise S017.
 */
#include "engine/foundation/codecs/codepage_text.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/foundation/errors/gfatalexc.h"

namespace {

TEST(CodePageText, SystemCodePageToUtf8AndBack) {
  // In 1252, \x80 is U+20AC and takes three bytes in UTF-8; \x81 has no character and passes as
  // U+0081, so the way back loses nothing.
  const GStr text("caf\xE9 \x80 \x81");
  GStr utf8 = CodePageToUtf8(text, 0);
  EXPECT_EQ(utf8, "caf\xC3\xA9 \xE2\x82\xAC \xC2\x81");
  EXPECT_EQ(Utf8ToCodePage(utf8, 0), text);
  EXPECT_EQ(Utf8ToCodePage(utf8, 1252), text);
  EXPECT_EQ(CodePageToUtf8(GStr(), 0), "");
  EXPECT_EQ(Utf8ToCodePage(GStr(), 0), "");
}

TEST(CodePageText, OtherCodePagesAndMissingCharacters) {
  EXPECT_EQ(CodePageToUtf8("\xC0", 1251), "\xD0\x90");
  EXPECT_EQ(Utf8ToCodePage("\xD0\x90\xE4\xB8\xAD", 1251), "\xC0?");
  EXPECT_EQ(Utf8ToCodePage("bad \xFF byte", 0), "bad ? byte");
  EXPECT_EQ(CodePageToUtf8("a\0b", 65001).GetLength(), 1);  // a C string: up to its NUL
}

TEST(CodePageText, UnknownCodePageRaisesS017) {
  for (bool to_utf8 : {true, false}) {
    try {
      to_utf8 ? CodePageToUtf8("x", 4242) : Utf8ToCodePage("x", 4242);
      FAIL() << "no exception";
    } catch (GFatalExc* raised) {
      // Thrown by pointer, so the catcher owns it; held before the first ASSERT, which may return
      // early.
      std::unique_ptr<GFatalExc> exception(raised);
      ASSERT_NE(dynamic_cast<GFuncExc*>(raised), nullptr);
      EXPECT_EQ(raised->GetError()->GetCode(), "S017");
      const ErrorAttributes& attributes = raised->GetError()->Attributes();
      ASSERT_NE(attributes.Find("winfunc"), nullptr);
      EXPECT_EQ(attributes.Find("winfunc")->text, "MultiByteToWideChar");
      EXPECT_EQ(attributes.Find("resultcode")->text, "0x57");
      EXPECT_FALSE(attributes.Find("description")->text.IsEmpty());
    }
  }
}

}  // namespace
