/*
 * Takes body bytes from the buffer and lays them in the send buffer, raw or framed as chunks. Next
 * writes a chunk's size once and remembers the open rest in chunk_left_, so later calls continue
 * the chunk without a new head.
 */
#include "engine/core/response/chunk_framer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/foundation/errors/assertion.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void Append(char* send, int& length, const char* text) {
  const int count = static_cast<int>(std::strlen(text));
  std::memcpy(send + length, text, count);
  length += count;
}

}  // namespace

// Blanks after the '>' are skipped when looking for it. "ab>\n" (size 4) has it at index 2, so the
// chunk is "ab" and ">\n" waits. With the '>' at index 0 or 1 the text is held, unless the chunk
// is already full size.
int ChunkFramer::TridentChunkSize(const GDataBuffer& buffer, char* send, int size) {
  const int copied = buffer.CopyOut(0, send, size);
  int last = copied - 1;
  while (last >= 0 && IsBlank(send[last])) --last;
  if (last < 0 || send[last] != '>') return size;
  if (last > 1) return last;
  return size < kMaxChunk ? 0 : size;
}

ChunkFramer::Piece ChunkFramer::Next(GDataBuffer& buffer, char* send, const Options& options) {
  const int buffered = buffer.GetLength();
  Piece piece;
  // A finishing chunked body passes even with an empty buffer, because its end must still be
  // framed.
  if (buffered <= options.threshold && !(options.chunked && options.finishing) && chunk_left_ == 0) return piece;

  if (!options.chunked) {
    piece.due = true;
    piece.body = buffer.CopyOut(0, send, std::min(buffered, kMaxPiece));
    buffer.Consume(piece.body);
    piece.length = piece.body;
    piece.more = piece.body < buffered;
    piece.ended = options.finishing && !piece.more;
    return piece;
  }

  int length = 0;
  if (chunk_left_ == 0) {
    // 10000 buffered bytes give the head "2000\r\n" (8192) and pieces of 2900, 2900 and 2392
    // bytes; the other 1808 wait for the next chunk.
    int size = std::min(buffered, kMaxChunk);
    if (options.trident) size = TridentChunkSize(buffer, send, size);
    if (size == 0 && !options.finishing) return piece;
    length = std::snprintf(send, 16, "%x\r\n", static_cast<unsigned>(size));
    chunk_left_ = size;
  }
  piece.due = true;
  const int take = std::min(chunk_left_, kMaxPiece);
  piece.body = buffer.CopyOut(0, send + length, take);
  buffer.Consume(piece.body);
  length += piece.body;
  chunk_left_ -= piece.body;
  piece.more = !(chunk_left_ == 0 && piece.body == buffered);

  if (options.finishing && !piece.more) {
    // With nothing buffered the head written above was already "0\r\n", the last chunk itself.
    // Otherwise the data is closed first: "5\r\nhello\r\n0\r\n\r\n".
    if (buffered > 0) Append(send, length, "\r\n0\r\n");
    if (options.trailer != nullptr) {
      G_ASSERT(static_cast<int>(std::strlen(options.trailer)) < kSendBufferSize - length - 2, "response");
      Append(send, length, options.trailer);
    }
    piece.ended = true;
  }
  // This CRLF closes a chunk's data or, after the last chunk and trailer, is the empty line that
  // ends the body.
  if (chunk_left_ == 0) Append(send, length, "\r\n");
  piece.length = length;
  return piece;
}
