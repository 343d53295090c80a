/*
 * Feeds chunked message bodies to a ChunkDecoder and compares payload, state, trailers and problem
 * text with tables of expected results. Decode is the common path: it passes its pieces to one
 * decoder in order and gathers what comes out. The well-formed table is used twice, whole and cut
 * into pieces, because network reads may split the framing anywhere. The malformed tables check
 * that a refusal is final and that payload decoded before the fault has still been delivered.
 */
#include "engine/httpd/mapping/chunk_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using State = ChunkDecoder::State;
using Fields = std::vector<std::pair<std::string, std::string>>;

struct Decoded {
  std::string payload;
  // The state of a body that has not ended, which is also the result when Decode gets no pieces.
  State state = State::kInBody;
  Fields trailers;
  std::string problem;
};

// Feeds `pieces` in order to one decoder.
Decoded Decode(const std::vector<std::string>& pieces) {
  ChunkDecoder decoder;
  Decoded out;
  for (const std::string& piece : pieces) {
    // One Feed may hand over payload in several parts, so they are appended. The state is
    // overwritten each time, which leaves the answer to the last piece.
    out.state = decoder.Feed(piece, [&](std::string_view payload) { out.payload.append(payload); });
  }
  out.trailers = decoder.trailers();
  out.problem = decoder.problem();
  // The value returned by the last Feed and the decoder's own state must agree.
  EXPECT_EQ(out.state, decoder.state());
  return out;
}

std::string Letters(size_t n) {
  std::string text;
  // Runs through a to z and starts again, so that lost, repeated or swapped bytes change the text,
  // which a run of one letter would not show. Letters(26) is the alphabet once.
  for (size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

struct Case {
  const char* name;
  std::string framed;
  std::string payload;
  State state;
  Fields trailers;
};

std::vector<Case> WellFormed() {
  // Its chunk head in the table is hexadecimal: 2000 is 2 * 4096 = 8192 bytes. Likewise 1A stands
  // for the 26 letters of another case.
  const std::string big = Letters(8192);
  return {
      {"one chunk", "5\r\nhello\r\n0\r\n\r\n", "hello", State::kEnded, {}},
      {"no chunks", "0\r\n\r\n", "", State::kEnded, {}},
      {"lower and upper hex, several digits", "a\r\n0123456789\r\n1A\r\n" + Letters(26) + "\r\n0\r\n\r\n",
       "0123456789" + Letters(26), State::kEnded, {}},
      {"leading zeros", "0005\r\nhello\r\n000\r\n\r\n", "hello", State::kEnded, {}},
      {"the largest size is read", "2000\r\n" + big + "\r\n0\r\n\r\n", big, State::kEnded, {}},
      {"extensions skipped", "5;name=\"v;x\"\r\nhello\r\n3 ; a\r\nabc\r\n0;last\r\n\r\n", "helloabc", State::kEnded, {}},
      {"trailers kept in order", "5\r\nhello\r\n0\r\nETag: \"9a0364b9e99bb480dd25e1f0284c8555\"\r\nX-Note:\t two words \r\n\r\n",
       "hello", State::kEnded,
       {{"ETag", "\"9a0364b9e99bb480dd25e1f0284c8555\""}, {"X-Note", "two words"}}},
      {"an empty trailer value", "0\r\nX-Empty:\r\n\r\n", "", State::kEnded, {{"X-Empty", ""}}},
      {"the end not yet come", "5\r\nhello\r\n3\r\nab", "helloab", State::kInBody, {}},
      {"sixteen hex digits fit", "000000000000000F\r\n", "", State::kInBody, {}},
  };
}

TEST(ChunkDecoder, DecodesSizesExtensionsAndTrailers) {
  for (const Case& c : WellFormed()) {
    SCOPED_TRACE(c.name);
    const Decoded whole = Decode({c.framed});
    EXPECT_EQ(whole.payload, c.payload);
    EXPECT_EQ(whole.state, c.state) << whole.problem;
    EXPECT_EQ(whole.trailers, c.trailers);
    EXPECT_EQ(whole.problem, "");
  }
}

TEST(ChunkDecoder, GivesTheSameResultSplitAtEveryOffset) {
  for (const Case& c : WellFormed()) {
    SCOPED_TRACE(c.name);
    // Both ends are included: at 0 the first piece is empty, at the full size the second is. An
    // empty piece must therefore change nothing, not even after the end, where one more byte would
    // be malformed.
    for (size_t at = 0; at <= c.framed.size(); ++at) {
      const Decoded split = Decode({c.framed.substr(0, at), c.framed.substr(at)});
      // ASSERT stops at the first bad offset, which saves a failure for each of the thousands of
      // offsets in the 8192-byte case.
      ASSERT_EQ(split.payload, c.payload) << "split at " << at;
      ASSERT_EQ(split.state, c.state) << "split at " << at;
      ASSERT_EQ(split.trailers, c.trailers) << "split at " << at;
    }
    std::vector<std::string> bytes;
    // Builds a string of one byte for each byte of the framing, so that the decoder has to keep
    // its place between any two of them.
    for (char b : c.framed) bytes.emplace_back(1, b);
    const Decoded byte_by_byte = Decode(bytes);
    EXPECT_EQ(byte_by_byte.payload, c.payload);
    EXPECT_EQ(byte_by_byte.trailers, c.trailers);
  }
}

TEST(ChunkDecoder, RefusesMalformedFramingAndStaysRefused) {
  struct Bad {
    const char* name;
    std::string framed;
    std::string payload_before;  // what was decoded before the fault
  };
  // Two cases sit right at a limit. The size of 1 and sixteen zeros is 2 to the power of 64, one
  // more than 64 bits hold. The long trailer line is "X: " plus kMaxTrailerLine letters, three
  // bytes over the limit, and is refused although its line end never comes.
  const std::vector<Bad> cases = {
      {"a head without a size", "\r\nhello", ""},
      {"a size that is no hex", "5x\r\nhello\r\n", ""},
      {"a size beyond 64 bits", "10000000000000000\r\n", ""},
      {"a head ended by LF alone", "5\nhello\r\n", ""},
      {"an extension ended by LF alone", "5;x\nhello\r\n", ""},
      {"a head whose CR has no LF", "5\rhello\r\n", ""},
      {"data longer than its size", "3\r\nhello\r\n0\r\n\r\n", "hel"},
      {"data ended by CR without LF", "3\r\nhel\rX", "hel"},
      {"a trailer line without a colon", "0\r\nETag\r\n\r\n", ""},
      {"a trailer without a name", "0\r\n: x\r\n\r\n", ""},
      {"a trailer name with a blank", "0\r\nE Tag: x\r\n\r\n", ""},
      {"a trailer line ended by CR alone", "0\r\nA: b\rC", ""},
      {"a trailer line longer than 8 KB", "0\r\nX: " + std::string(ChunkDecoder::kMaxTrailerLine, 'v'), ""},
      {"bytes after the end", "1\r\nx\r\n0\r\n\r\nmore", "x"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    // The second piece is a complete, well-formed body. A decoder that started afresh after the
    // fault would add "hello" to the payload and end in kEnded.
    const Decoded out = Decode({c.framed, "5\r\nhello\r\n0\r\n\r\n"});
    EXPECT_EQ(out.state, State::kMalformed);
    EXPECT_EQ(out.payload, c.payload_before);
    EXPECT_NE(out.problem, "");
  }
}

// The trailer fields go on into the server's own response: a value with a
// line break or another control character (a tab aside) is refused, as in
// the response head, so that no field of the sender's choosing can follow.
TEST(ChunkDecoder, RefusesTrailerValuesWithControlCharacters) {
  // The NUL case gives its length, 14, because a string made from the bare literal would stop at
  // the NUL. The literals before "b" are split since b is a hex digit and would otherwise be read
  // as part of the \x escape.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a lone LF", "0\r\nX-A: one\ntwo\r\n\r\n"},
      {"a CR", "0\r\nX-A: one\r\r\n\r\n"},
      {"NUL", std::string("0\r\nX-C: \0z\r\n\r\n", 14)},
      {"0x01", "0\r\nX-B: a\x01" "b\r\n\r\n"},
      {"DEL", "0\r\nX-B: a\x7f" "b\r\n\r\n"},
  };
  for (const auto& [name, framed] : cases) {
    SCOPED_TRACE(name);
    const Decoded out = Decode({framed});
    EXPECT_EQ(out.state, State::kMalformed);
    // The refused field must not be left in the list either.
    EXPECT_EQ(out.trailers, Fields());
  }
  const Decoded tab = Decode({"0\r\nX-T: a\tb\r\n\r\n"});
  EXPECT_EQ(tab.state, State::kEnded);
  EXPECT_EQ(tab.trailers, (Fields{{"X-T", "a\tb"}}));
}

}  // namespace
