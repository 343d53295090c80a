// Converting texts between 1252, other code pages, UTF-8, UTF-16, HTML and
// the OEM code page, as templates do it. Bytes are shown by hex().
#include <gtest/gtest.h>

#include <string>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/function_cases.h"

namespace {

constexpr FunctionCase kCases[] = {
    // ansi2utf8 and utf82ansi; the empty text gives an empty binary.
    {"", "ansi2utf8(\"\")", "binary "},
    {"", "utf82ansi(\"\")", "binary "},
    {"", "hex(ansi2utf8(\"\x80\xE4\"))", "string E282ACC3A4"},
    {"", "hex(ansi2utf8(\"\xE4\", 850))", "string C3B5"},
    {"", "hex(ansi2utf8(\"\x84\", 1))", "string C3A4"},
    {"", "utf82ansi(\"\xE2\x82\xAC\xE2\x86\x92\")", "string \x80?"},
    {"", "utf82ansi(\"a\xFF\x62\")", "string a?b"},
    {"", "hex(utf82ansi(\"\xC3\xA4\", 850))", "string 84"},
    {"", "ansi2utf8(\"x\", 4711)", "!S017 winfunc=MultiByteToWideChar; resultcode=0x57; func=ansi2utf8"},
    {"", "ansi2utf8(\"x\", -1)", "!S017 winfunc=MultiByteToWideChar; resultcode=0x57"},
    // ansi2wide and wide2ansi: UTF-16 low byte first; an odd last byte is ignored.
    {"", "hex(ansi2wide(\"A\"))", "string 4100"},
    {"", "hex(ansi2wide(\"\x80\x81\"))", "string AC208100"},
    {"", "ansi2wide(\"\")", "binary "},
    {"", "hex(ansi2wide(\"\xC0\", 1251))", "string 1004"},
    {"", "ansi2wide(\"x\", 4711)", "!S017 winfunc=MultiByteToWideChar; resultcode=0x57"},
    {"", "wide2ansi(parsehex(\"4100\", true))", "string A"},
    {"", "wide2ansi(parsehex(\"410042\", true))", "string A"},
    {"", "wide2ansi(parsehex(\"9221\", true))", "string ?"},
    {"", "wide2ansi(parsehex(\"3DD8\", true))", "string ?"},
    {"", "wide2ansi(parsehex(\"41\", true))", "!S017 winfunc=WideCharToMultiByte; resultcode=0x57; func=wide2ansi"},
    {"", "wide2ansi(parsehex(\"4100\", true), 4711)", "!S017 winfunc=WideCharToMultiByte; resultcode=0x57"},
    {"", "wide2ansi((binary)\"\")", "string "},
    {"", "wide2ansi((binary)\"\", 4711)", "string "},
    // utf82wide and wide2utf8.
    {"", "hex(utf82wide(\"\xF0\x9F\x98\x80\"))", "string 3DD800DE"},
    {"", "hex(utf82wide(\"a\xC3\"))", "string 6100FDFF"},
    {"", "utf82wide(\"\")", "binary "},
    {"", "wide2utf8((binary)\"\")", "string "},
    {"", "hex(wide2utf8(parsehex(\"3DD800DE\", true)))", "string F09F9880"},
    {"", "hex(wide2utf8(parsehex(\"3DD8\", true)))", "string EFBFBD"},
    {"", "wide2utf8(parsehex(\"41\", true))", "!S017 winfunc=WideCharToMultiByte; resultcode=0x57"},
    // wide2html: each unit by itself, the five markup characters escaped.
    {"", "wide2html(utf82wide(\"\xF0\x9F\x98\x80\"))", "string &#55357;&#56832;"},
    {"", "wide2html(ansi2wide(\"a<b\\\"c>&'\"))", "string a&lt;b&#34;c&gt;&amp;&#39;"},
    {"", "wide2html(ansi2wide(\"\\t\"))", "string &#9;"},
    {"", "wide2html(parsehex(\"7F00\", true))", "string \x7F"},
    {"", "wide2html(ansi2wide(\"\xE4\"))", "string &#228;"},
    {"", "wide2html((binary)\"\")", "string "},
    {"", "wide2html(parsehex(\"41\", true))", "string "},
    // char2oem and oem2char: 1252 and 850, the length kept.
    {"", "hex(char2oem(\"\xE4\"))", "string 84"},
    {"", "hex(oem2char(\"\x84\"))", "string E4"},
    {"", "char2oem(\"a\x80z\")", "string a?z"},
    {"", "char2oem(\"\")", "string "},
};

TEST(CharsetFunctions, Cases) { RunCases(FunctionFamilies(), kCases); }

// Every byte of 1252 but NUL (which ends a text) to UTF-16 and back: 0x80 is U+20AC, and the five bytes
// 1252 leaves undefined keep their own values (0x81 is U+0081).
TEST(CharsetFunctions, EveryByteOf1252SurvivesTheWayThroughUtf16) {
  std::string hex_digits;
  for (int byte = 1; byte < 256; ++byte) {
    hex_digits += "0123456789ABCDEF"[byte >> 4];
    hex_digits += "0123456789ABCDEF"[byte & 15];
  }
  stage::FunctionStage stage(FunctionFamilies());
  const std::string bytes = "parsehex(\"" + hex_digits + "\", true)";
  const stage::Outcome back = stage.Eval("hex(wide2ansi(ansi2wide((string)" + bytes + ")))");
  ASSERT_EQ(back.error, nullptr);
  EXPECT_EQ(back.result->GetString(), hex_digits);
  const stage::Outcome wide = stage.Eval("hex(substr(ansi2wide((string)" + bytes + "), 254, 4))");
  ASSERT_EQ(wide.error, nullptr);
  EXPECT_EQ(std::string(wide.result->GetString()), "AC208100");  // 0x80 and 0x81
}

}  // namespace
