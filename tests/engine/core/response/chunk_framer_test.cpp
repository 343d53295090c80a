/*
 * Checks how ChunkFramer turns buffered body bytes into pieces to write, with or without chunked
 * encoding. A helper calls Next until nothing is due or left and keeps each piece, so tests can
 * compare single writes as well as the joined bytes. A decoder then undoes the chunking to show
 * that bodies and trailers survive. Further tests cover the threshold for small writes and the
 * rule about '>' at the end of a chunk.
 */
#include "engine/core/response/chunk_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/http_body_decoding.h"

namespace {

std::string Body(size_t size) {
  std::string body(size, ' ');
  // Cycling letters make lost or swapped bytes visible, and the body has no CRLF that could be
  // mistaken for framing.
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
  return body;
}

struct Sent {
  std::vector<std::string> pieces;
  std::string bytes;
  bool ended = false;
};

// Calls Next until nothing more is due or remains; every piece kept.
Sent Drain(ChunkFramer& framer, GDataBuffer& buffer, const ChunkFramer::Options& options) {
  Sent sent;
  char send[ChunkFramer::kSendBufferSize];
  for (;;) {
    const ChunkFramer::Piece piece = framer.Next(buffer, send, options);
    if (!piece.due) break;
    EXPECT_LE(piece.body, ChunkFramer::kMaxPiece);
    // Copied at once, since the next call reuses the send buffer.
    sent.pieces.emplace_back(send, piece.length);
    sent.bytes.append(send, piece.length);
    sent.ended = piece.ended;
    if (!piece.more) break;
  }
  return sent;
}

TEST(ChunkedFraming, ThreeThousandBytesGoAsOneChunkInTwoWrites) {
  GDataBuffer buffer;
  const std::string body = Body(3000);
  buffer.Write(body.data(), 3000);
  ChunkFramer framer;
  ChunkFramer::Options options;
  options.chunked = true;
  options.finishing = true;
  const Sent sent = Drain(framer, buffer, options);
  ASSERT_EQ(sent.pieces.size(), 2u);
  // 3000 is bb8 in hex. The head announces the whole chunk, but only 2900 body bytes go in this
  // write; the other 100 follow without a head of their own, then the chunk's CRLF and the last
  // chunk.
  EXPECT_EQ(sent.pieces[0], "bb8\r\n" + body.substr(0, 2900));
  EXPECT_EQ(sent.pieces[1], body.substr(2900) + "\r\n0\r\n\r\n");
  EXPECT_TRUE(sent.ended);
  EXPECT_EQ(buffer.GetLength(), 0);
}

struct SizeCase {
  size_t size;
  bool chunked;
  bool finishing;
  // Complete header lines with their CRLF, sent after the last chunk; null for none.
  const char* trailer;
};

TEST(ChunkedFraming, EveryBodyComesBackWholeInChunksOfAtMost8192) {
  // 8192 and 8193 lie on both sides of the largest chunk: the second needs another chunk for its
  // last byte. The row of 20000 bytes is flushed without finishing, so no last chunk may appear.
  const SizeCase cases[] = {
      {0, true, true, nullptr},      {0, true, true, "ETag: \"abc\"\r\n"}, {100, true, true, nullptr},
      {8192, true, true, nullptr},   {8193, true, true, "ETag: \"x\"\r\n"}, {100000, true, true, nullptr},
      {100, false, true, nullptr},   {100000, false, true, nullptr},       {20000, true, false, nullptr},
  };
  for (const SizeCase& c : cases) {
    GDataBuffer buffer;
    const std::string body = Body(c.size);
    buffer.Write(body.data(), static_cast<int>(body.size()));
    ChunkFramer framer;
    ChunkFramer::Options options;
    options.chunked = c.chunked;
    options.finishing = c.finishing;
    options.trailer = c.trailer;
    const Sent sent = Drain(framer, buffer, options);
    EXPECT_EQ(sent.ended, c.finishing) << c.size;
    EXPECT_EQ(buffer.GetLength(), 0) << c.size;
    // Even without finishing, the chunk must be closed once the buffer is drained.
    EXPECT_FALSE(framer.InChunk()) << c.size;
    if (!c.chunked) {
      EXPECT_EQ(sent.bytes, body) << c.size;
      continue;
    }
    // A body that is not finishing has no last chunk yet: add one to read it.
    std::string trailers;
    EXPECT_EQ(Dechunk(c.finishing ? sent.bytes : sent.bytes + "0\r\n\r\n", &trailers), body) << c.size;
    EXPECT_EQ(trailers, c.trailer ? c.trailer : "") << c.size;
    // Each piece that opens a chunk announces at most 8192 bytes.
    for (const std::string& piece : sent.pieces) {
      const size_t head_end = piece.find("\r\n");
      // 8192 is 2000 in hex, so a chunk head has at most four digits before its CRLF. A CRLF
      // further on means that the piece continues a chunk.
      if (head_end == std::string::npos || head_end > 4) continue;
      const std::string head = piece.substr(0, head_end);
      if (head.find_first_not_of("0123456789abcdef") == std::string::npos) {
        EXPECT_LE(std::stoul(head, nullptr, 16), 8192u) << c.size;
      }
    }
  }
}

TEST(ChunkedFraming, AfterACompletionOnlyMoreThan1400BytesAreWorthAWrite) {
  ChunkFramer framer;
  ChunkFramer::Options options;
  options.threshold = 1400;
  char send[ChunkFramer::kSendBufferSize];
  GDataBuffer buffer;
  const std::string body = Body(1401);
  buffer.Write(body.data(), 1400);
  // Exactly the threshold is not enough. The bytes stay in the buffer, so one more byte makes a
  // piece of 1401.
  EXPECT_FALSE(framer.Next(buffer, send, options).due);
  buffer.Write(body.data() + 1400, 1);
  const ChunkFramer::Piece piece = framer.Next(buffer, send, options);
  EXPECT_TRUE(piece.due);
  EXPECT_EQ(piece.body, 1401);
  EXPECT_FALSE(piece.ended);
}

TEST(ChunkedFraming, TridentChunksNeverEndWithAnAngleBracket) {
  ChunkFramer framer;
  ChunkFramer::Options options;
  options.chunked = true;
  options.trident = true;
  char send[ChunkFramer::kSendBufferSize];
  GDataBuffer buffer;
  buffer.Write("<p>hi</p>\n", 10);
  ChunkFramer::Piece piece = framer.Next(buffer, send, options);
  ASSERT_TRUE(piece.due);
  // The chunk is cut before the last '>', although a newline follows it: 8 of the 10 bytes go and
  // ">\n" stays.
  EXPECT_EQ(std::string(send, piece.length), "8\r\n<p>hi</p\r\n");
  // What is left ends with the '>' near its start: it waits for more text.
  EXPECT_FALSE(framer.Next(buffer, send, options).due);
  EXPECT_EQ(buffer.GetLength(), 2);

  buffer.Write("more", 4);
  piece = framer.Next(buffer, send, options);
  // The 2 bytes kept and the 4 new ones make a chunk of 6, now ending in a letter.
  EXPECT_EQ(std::string(send, piece.length), "6\r\n>\nmore\r\n");

  // The final flush sends what there is.
  buffer.Write("<b>", 3);
  // With the rule switched off for the end, "<b>" goes out whole; otherwise its '>' would be left
  // waiting for text that never comes.
  options.trident = false;
  options.finishing = true;
  piece = framer.Next(buffer, send, options);
  EXPECT_EQ(std::string(send, piece.length), "3\r\n<b>\r\n0\r\n\r\n");
  EXPECT_TRUE(piece.ended);
}

}  // namespace
