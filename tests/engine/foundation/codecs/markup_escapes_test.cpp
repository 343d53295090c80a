#include "engine/foundation/codecs/markup_escapes.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/foundation/codecs/escape_cases.h"

namespace {

const EscapeCase kHtmlCases[] = {
      {"a'b\"c&d<e>f", "a&#39;b&#34;c&amp;d&lt;e&gt;f"},
      {"tab\tlf\ncr\r", "tab&#9;lf&#10;cr&#13;"},
      {"\x01\x1F", "&#1;&#31;"},
      {"\x80 5", "&#8364; 5"},
      {"\xE4\xFF\x7F", "\xE4\xFF\x7F"},   // other high bytes and DEL stay
      {"&amp;", "&amp;amp;"},
      {"", ""},
};

TEST(HtmlEscapeTest, Cases) { ExpectEscapes(kHtmlCases, HtmlEscape); }

// Appending gives what escaping in place gives, after whatever the output
// held already, a shared output left as its other holder sees it.
TEST(HtmlEscapeTest, AppendingGivesTheSameEscapesAfterTheText) {
  for (const EscapeCase& c : kHtmlCases) {
    for (const char* before : {"", "<p>"}) {
      GStr out(before);
      const GStr other_holder = out;
      AppendHtmlEscaped(out, c.text);
      EXPECT_EQ(out, GStr(before) + c.expected) << c.text;
      EXPECT_EQ(other_holder, before);
    }
  }
}

// What one byte becomes, written out from the list of escapes rather than
// read from the escaper's table.
std::string HtmlEscapeOf(unsigned char byte) {
  switch (byte) {
    case '\'': return "&#39;";
    case '"': return "&#34;";
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case 0x80: return "&#8364;";
    default: break;
  }
  if (byte >= 1 && byte < 32) return "&#" + std::to_string(byte) + ";";
  return std::string(1, static_cast<char>(byte));
}

// Every byte, alone and at the start, in the middle and at the end of a
// text, escaped in place and appended after what the output held: the runs
// around an escape are kept whole and in order.
TEST(HtmlEscapeTest, EveryByteAtEachPlaceOfAText) {
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const std::string escaped = HtmlEscapeOf(static_cast<unsigned char>(value));
    const struct {
      std::string text;
      std::string expected;
    } cases[] = {
        {std::string(1, byte), escaped},
        {byte + std::string("ab"), escaped + "ab"},
        {"ab" + std::string(1, byte) + "cd", "ab" + escaped + "cd"},
        {"ab" + std::string(1, byte), "ab" + escaped},
        {std::string(3, byte), escaped + escaped + escaped},
    };
    for (const auto& c : cases) {
      GStr in_place(c.text);
      HtmlEscape(in_place);
      EXPECT_EQ(in_place.str(), c.expected) << "byte " << value;
      for (const char* before : {"", "<p>"}) {
        GStr out(before);
        AppendHtmlEscaped(out, c.text);
        EXPECT_EQ(out.str(), before + c.expected) << "byte " << value << " after '" << before << "'";
      }
    }
  }
}

// Texts of several runs and escapes, as they were escaped before.
TEST(HtmlEscapeTest, AppendingTextsOfManyRuns) {
  const EscapeCase cases[] = {
      {"", ""},
      {"nothing to escape here, 100% plain", "nothing to escape here, 100% plain"},
      {"<>&\"'", "&lt;&gt;&amp;&#34;&#39;"},
      {"<<a>>", "&lt;&lt;a&gt;&gt;"},
      {"Tom & Jerry <tom@x.org> \"hi\"\r\n", "Tom &amp; Jerry &lt;tom@x.org&gt; &#34;hi&#34;&#13;&#10;"},
      {"\x80\x81\xC4\xE4\xFF<\x80", "&#8364;\x81\xC4\xE4\xFF&lt;&#8364;"},
      {"\x7F\x1F\x7F", "\x7F&#31;\x7F"},
  };
  for (const EscapeCase& c : cases) {
    GStr out("[");
    AppendHtmlEscaped(out, c.text);
    out += "]";
    EXPECT_EQ(out, GStr("[") + c.expected + "]") << c.text;
  }
  const std::string long_run(1000, 'x');
  GStr out;
  AppendHtmlEscaped(out, long_run + "<" + long_run);
  EXPECT_EQ(out.str(), long_run + "&lt;" + long_run);
}

TEST(HtmlEscapeTest, KeepsTheVeryBufferWhenNothingIsEscaped) {
  GStr text("plain text, 100% safe: \xE4");
  GStr other_holder = text;
  const char* before = text.c_str();
  HtmlEscape(text);
  EXPECT_EQ(text.c_str(), before);
  EXPECT_EQ(other_holder.c_str(), before) << "no copy was made for either holder";

  GStr escaped = other_holder + "<";
  HtmlEscape(escaped);
  EXPECT_EQ(escaped, "plain text, 100% safe: \xE4&lt;");
  EXPECT_EQ(other_holder.c_str(), before);
}

TEST(RtfEscapeTest, Cases) {
  const EscapeCase cases[] = {
      {"a\tb\nc\fd", "a\\tab b\\line c\\page d"},
      {"x-y", "x\\_y"},
      {"\\{}", "\\'5c\\'7b\\'7d"},
      {"\x7F\x01\r", "\\'7f\\'01\\'0d"},
      {"\xE4\x80\xFF", "\\'e4\\'80\\'ff"},
      {"plain (text) 'q'", "plain (text) 'q'"},
  };
  ExpectEscapes(cases, RtfEscape);
}

}  // namespace
