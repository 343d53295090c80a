/*
 * Checks that the encoder turns lone line feeds into CR LF and leaves other bytes alone, however
 * the text is split and however small the output buffer is. The Encode helper plays the caller: it
 * offers the rest of a piece, appends what was written and moves on by what was consumed. One
 * encoder serves all pieces of a text, because it has to remember whether the last piece ended in
 * a CR.
 */
#include "platform/internet/network_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Encodes the pieces one after the other with `room` bytes of output at a time.
std::string Encode(const std::vector<std::string>& pieces, size_t room = 64) {
  platform::NetworkTextEncoder encoder;
  std::string wire;
  for (const std::string& piece : pieces) {
    size_t at = 0;
    while (at < piece.size()) {
      std::string out(room, '\0');
      size_t consumed = 0;
      const size_t written = encoder.Encode(piece.data() + at, piece.size() - at, consumed, out.data(), room);
      // Without progress the loop would never end, so the helper records a failure and returns
      // what it has.
      EXPECT_GT(consumed, 0u) << "no progress with room " << room;
      if (consumed == 0) return wire;
      wire.append(out, 0, written);
      at += consumed;
    }
  }
  return wire;
}

struct Case {
  std::vector<std::string> pieces;
  std::string wire;
};

// Strings with a NUL inside are built with explicit lengths, 6 bytes in and 7 out, as the literal
// alone would end at the NUL.
TEST(NetworkTextEncoderTest, LoneLineFeedsBecomeCrLfAndNothingElseChanges) {
  const Case cases[] = {
      {{"a\nb"}, "a\r\nb"},
      {{"a\r\nb\r\n"}, "a\r\nb\r\n"},
      {{"\n\n"}, "\r\n\r\n"},
      {{"\r\r\n"}, "\r\r\n"},
      {{"lone\rcr"}, "lone\rcr"},
      {{"\n"}, "\r\n"},
      {{""}, ""},
      {{std::string("nul\0\n\xff", 6)}, std::string("nul\0\r\n\xff", 7)},
      // A CR LF split between two pieces stays CR LF.
      {{"a\r", "\nb"}, "a\r\nb"},
      {{"a", "\n", "\n"}, "a\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.pieces), c.wire) << testing::PrintToString(c.pieces);
  }
}

TEST(NetworkTextEncoderTest, ANarrowOutputTakesWhatFitsAndGivesTheSameText) {
  const std::string text = "one\ntwo\r\nthree\n\n\rfour\n";
  const std::string expected = "one\r\ntwo\r\nthree\r\n\r\n\rfour\r\n";
  // Two bytes are the smallest room that can hold the CR LF made from one line feed.
  for (size_t room : {2u, 3u, 5u, 64u}) EXPECT_EQ(Encode({text}, room), expected) << room;
}

TEST(NetworkTextEncoderTest, ALineFeedWaitsForRoomForItsCarriageReturn) {
  platform::NetworkTextEncoder encoder;
  char out[1];
  // Starts at 99 so that the check below proves the encoder sets the count to 0 itself.
  size_t consumed = 99;
  EXPECT_EQ(encoder.Encode("\n", 1, consumed, out, 1), 0u);
  EXPECT_EQ(consumed, 0u);
}

}  // namespace
