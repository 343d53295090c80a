#include "engine/foundation/codecs/markup_escapes.h"

#include <gtest/gtest.h>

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
