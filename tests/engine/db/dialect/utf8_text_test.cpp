#include "engine/db/dialect/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Text, EngineTextAndUtf8TravelBothWays) {
  const struct {
    std::string engine;
    std::string utf8;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xE9", "caf\xC3\xA9"},
      {"\x80 5", "\xE2\x82\xAC 5"},  // the euro sign
      {"\x81", "\xC2\x81"},           // a byte 1252 leaves undefined keeps its place
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EngineTextToUtf8(c.engine), c.utf8);
    EXPECT_EQ(Utf8ToEngineText(c.utf8).str(), c.engine);
  }
}

TEST(Utf8Text, WhatTheCodePageLacksReadsAsAQuestionMark) {
  EXPECT_EQ(Utf8ToEngineText("\xCE\xA9 and \xF0\x9F\x98\x80").str(), "? and ?");  // omega, an emoji
  EXPECT_EQ(Utf8ToEngineText("bad \xC3 byte").str(), "bad ? byte");
}

TEST(Utf8Text, InPlaceKeepsACharacterCutAtTheEndForTheNextPiece) {
  const struct {
    std::string piece;
    std::string converted;
    std::string tail;
  } cases[] = {
      {"ab\xC3", "ab", "\xC3"},                  // the first byte of two
      {"ab\xE2\x82", "ab", "\xE2\x82"},          // two bytes of three
      {"\xC3\xA9\xC3\xA9", "\xE9\xE9", ""},      // whole characters
      {"x\xF0\x9F\x98", "x", "\xF0\x9F\x98"},    // three bytes of four
      {"ab\x80", "ab?", ""},                     // a stray continuation byte is no start
  };
  for (const auto& c : cases) {
    std::string text = c.piece;
    char tail[4];
    size_t tail_length = 9;
    const size_t length = Utf8ToEngineTextInPlace(text.data(), text.size(), true, tail, &tail_length);
    EXPECT_EQ(text.substr(0, length), c.converted);
    EXPECT_EQ(std::string(tail, tail_length), c.tail);
  }
  std::string cut = "ab\xC3";
  EXPECT_EQ(Utf8ToEngineTextInPlace(cut.data(), cut.size(), false, nullptr, nullptr), 3u);
  EXPECT_EQ(cut, "ab?");
}

}  // namespace
