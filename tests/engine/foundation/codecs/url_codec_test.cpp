#include "engine/foundation/codecs/url_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/foundation/codecs/escape_cases.h"

namespace {

std::string Decoded(std::string text) {
  UrlDecode(text.data());
  return std::string(text.c_str());  // up to the NUL the decoder wrote
}

TEST(UrlDecodeTest, Cases) {
  const EscapeCase cases[] = {
      {"a+b", "a b"},
      {"%41", "A"},
      {"%4a%4A", "JJ"},
      {"x%4", "x%4"},                 // one digit at the end: kept, and decoding stops
      {"x%", "x%"},
      {"%zz+%41", "%zz A"},           // not hexadecimal: stays, and decoding goes on
      {"%4z%41", "%4zA"},
      {"%2B+", "+ "},                 // "+" turns into a blank before escapes are decoded
      {"%u20AC", "\x80"},             // the euro sign is one 1252 byte
      {"%U00e4x", "\xE4x"},
      {"%u0100", "?"},                // 1252 has no such character: never a look-alike
      {"%uFF02", "?"},                // full-width quote stays "?", not '"'
      {"%uD800", "?"},                // a lone surrogate
      {"%u0041%u00", "A%u00"},        // fewer than four digits after %u: the rest stays
      {"%u12%41", "%u12A"},           // "12%4" after %u: four characters, not all hex: stays
      {"%uZZZZ%41", "%uZZZZA"},
      {"a%41%2", "aA%2"},
      {"%41%42%u0043", "ABC"},
      {"no escapes", "no escapes"},
      {"", ""},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(Decoded(c.text), c.expected) << c.text;
    std::string bytes = c.text;
    bytes.resize(UrlDecode(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, c.expected) << c.text << ", with its length";
  }
}

TEST(UrlDecodeTest, StopsAtTheFirstShortEscapeAndKeepsTheRestAsItIs) {
  // Only the end of the text can be too short; its pluses were turned first.
  EXPECT_EQ(Decoded("%41%u0+"), "A%u0 ");
  EXPECT_EQ(Decoded("%41%u00+%42"), "A%u00 B") << "\"00 %4\" after %u is no escape: decoding goes on";
  UrlDecode(nullptr);
}

// With a length, NUL bytes are bytes like any other, decoded ones too, and
// every case above decodes as it does without one.
TEST(UrlDecodeTest, WithALengthKeepsNulBytes) {
  using namespace std::string_literals;
  const auto decoded = [](std::string bytes) {
    bytes.resize(UrlDecode(bytes.data(), bytes.size()));
    return bytes;
  };
  EXPECT_EQ(decoded("a%00b\0%41+"s), "a\0b\0A "s);
  EXPECT_EQ(decoded("%u0000%4"s), "\0%4"s);
  EXPECT_EQ(decoded("%\0%41"s), "%\0A"s);
  EXPECT_EQ(decoded("x%u00"), "x%u00");
  // A NUL is no hexadecimal digit, so "%u%0b" before one is no escape and
  // decoding goes on; the C string "%u%0b" is an escape cut short and stays.
  EXPECT_EQ(decoded("kb%u%0b\0au0"s), "kb%u\x0b\0au0"s);
  EXPECT_EQ(Decoded("kb%u%0b"), "kb%u%0b");
  EXPECT_EQ(UrlDecode(nullptr, 0), 0u);
}

TEST(UrlEncodeTest, Cases) {
  const EscapeCase cases[] = {
      {"name_With_09", "name_With_09"},
      {"a b.c", "a%20b%2Ec"},
      {"%+/?&=", "%25%2B%2F%3F%26%3D"},
      {"\xE4\x80\x01", "%E4%80%01"},
      {"\"><", "%22%3E%3C"},
      {"", ""},
  };
  ExpectEscapes(cases, UrlEncode);
  GStr with_nul("a\0b", 3);
  UrlEncode(with_nul);
  EXPECT_EQ(with_nul, "a%00b");
}

TEST(UrlEncodeTest, RoundTripsThroughDecode) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  GStr text(all);
  UrlEncode(text);
  EXPECT_EQ(Decoded(text.str()), all);
}

TEST(UrlEncodeTest, LeavesAPlainTextsBufferAlone) {
  GStr text("plain_name");
  const char* before = text.c_str();
  UrlEncode(text);
  EXPECT_EQ(text.c_str(), before);
}

}  // namespace
