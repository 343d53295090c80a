/*
 * Checks how GHeader splits a raw header into a main value and attributes, and what it logs when
 * an attribute name cannot be parsed. A table covers quoting, blanks, repeated names and missing
 * values, and expects an empty error log at its end. The remaining tests look at the stored name,
 * key and raw text, and at the log line itself, which must appear once per bad header and stay on
 * one line whatever bytes the header holds.
 */
#include "engine/foundation/headers/gheader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/engine/foundation/error_test_fixture.h"

namespace {

using Attributes = std::map<std::string, std::string>;

// The error log's lines without their "[stamp {thread}] " prefix.
std::vector<std::string> Messages(const std::string& log) {
  std::vector<std::string> messages;
  size_t start = 0;
  // Only text ended by a line feed counts as a line; a rest without one is dropped.
  for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = log.substr(start, end - start);
    // Cuts at the first "] " only, so a second bracket further on, as in a forged prefix, stays
    // visible in the message.
    const size_t text = line.find("] ");
    messages.push_back(text == std::string::npos ? line : line.substr(text + 2));
  }
  return messages;
}

class GHeaderTest : public ErrorTestFixture {};

TEST_F(GHeaderTest, ParsesTheMainValueAndAttributes) {
  struct Case {
    const char* raw;
    const char* value;
    Attributes attributes;  // every attribute asked of the header
  };
  // In the unterminated row the quote never closes, so b is stored empty and parsing resumes at
  // the next ';', which gives c the value 1.
  const std::vector<Case> cases = {
      {"text/html; charset=UTF-8", "text/html", {{"charset", "UTF-8"}}},
      {"form-data; name=\"f\"; filename=\"a b.txt\"", "form-data", {{"name", "f"}, {"filename", "a b.txt"}}},
      {"attachment;  FileName = 'x;y'", "attachment", {{"filename", "x;y"}}},
      {"a; b=\"x;c=1", "a", {{"b", ""}, {"c", "1"}}},            // unterminated quote: b has no value
      {"no-cache; max-age=3", "no-cache", {{"max", "3"}}},         // identifiers stop at '-'
      {"  main value \t; flag; Other=\"q\\\"x\"", "main value", {{"flag", ""}, {"other", "q\\\"x"}}},
      {"v; a=1; A=2", "v", {{"a", "2"}}},                          // a later one of the same name wins
      {"v; a=one two; b=", "v", {{"a", "one"}, {"b", ""}}},
      {"v;\tc=\r", "v", {{"c", ""}}},
      {"v; _x9=1", "v", {{"_x9", "1"}}},
      {"just a value", "just a value", {}},
  };
  for (const Case& c : cases) {
    refptr<GHeader> header = new GHeader("Content-Type", c.raw);
    EXPECT_EQ(header->GetValue(), c.value) << c.raw;
    // Only the listed attributes are looked up; an extra one the parser produced would not be
    // noticed here.
    for (const auto& [name, value] : c.attributes) {
      const GStr* found = header->GetAttribute(GStr(name.c_str()));
      ASSERT_NE(found, nullptr) << c.raw << " / " << name;
      EXPECT_EQ(*found, value.c_str()) << c.raw << " / " << name;
    }
  }
  EXPECT_EQ(ErrorLog(), "") << "well-formed headers log nothing";
}

TEST_F(GHeaderTest, KeepsNameRawValueAndLowerCaseKey) {
  refptr<GHeader> header = new GHeader("X-Custom-\xC4", "Raw; Value");
  EXPECT_EQ(header->GetKey(), "x-custom-\xC4") << "ASCII case folding only";
  EXPECT_EQ(header->GetName(), "X-Custom-\xC4");
  EXPECT_EQ(header->GetRawValue(), "Raw; Value");
  // Compares pointers: both spellings must lead to the same stored string, not just to equal text.
  EXPECT_EQ(header->GetAttribute("VALUE"), header->GetAttribute("value"));
  EXPECT_EQ(header->GetAttribute("missing"), nullptr);
}

TEST_F(GHeaderTest, ABadAttributeNameLogsOneLineAndKeepsWhatWasParsed) {
  // "9x" starts with a digit and so is no name. What came before it is kept, and "later" is never
  // reached.
  refptr<GHeader> header = new GHeader("Content-Disposition", "a; ok=1; 9x=1; later=2");
  EXPECT_EQ(header->GetValue(), "a");
  ASSERT_NE(header->GetAttribute("ok"), nullptr);
  EXPECT_EQ(*header->GetAttribute("ok"), "1");
  EXPECT_EQ(header->GetAttribute("later"), nullptr) << "the parse stops at the bad name";
  header->GetAttribute("ok");  // parsed once: no second line
  EXPECT_EQ(Messages(ErrorLog()),
            std::vector<std::string>{
                "GHeader::Parse: parse error: couldn't parse the attribute name from: '; 9x=1; later=2'"});

  refptr<GHeader> only = new GHeader("X", "a; 9x=1");
  EXPECT_EQ(only->GetAttribute("x"), nullptr);
  // The second header adds its own line to the one already logged.
  EXPECT_EQ(Messages(ErrorLog()).size(), 2u);
}

TEST_F(GHeaderTest, TheParseErrorLineCannotBeForgedOrSplit) {
  refptr<GHeader> header =
      new GHeader("X-Evil", "v; =\r\n[2026-01-01 00:00:00.000 {1}] forged\x1b[2J\x7f end");
  EXPECT_NO_THROW(header->GetValue());
  const std::vector<std::string> messages = Messages(ErrorLog());
  ASSERT_EQ(messages.size(), 1u) << ErrorLog();
  // CR and LF appear as two-character escapes and the other control bytes as hex, so the entry
  // stays a single line.
  EXPECT_EQ(messages[0],
            "GHeader::Parse: parse error: couldn't parse the attribute name from: "
            "'; =\\r\\n[2026-01-01 00:00:00.000 {1}] forged\\x1b[2J\\x7f end'");
}

}  // namespace
