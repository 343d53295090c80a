// ChunkFramer: cuts a response body into the pieces handed to the host.
//
// Each call moves at most 2900 bytes of body out of the output buffer into
// the request's 8192-byte send buffer. With chunked encoding a chunk holds at
// most 8192 bytes ("%x\r\n" head, data, "\r\n") and goes out over several
// pieces; the final flush ends the body with the last chunk ("0\r\n"), the
// trailer fields when there are any, and an empty line.
//
// Browsers that announce "Trident/6" mishandle a chunk that ends with '>':
// before the final flush such a chunk is cut so that the '>' begins the next
// one, or held back while it is the only thing there.
//
// The framer keeps only how much of the current chunk is still to go; the
// caller serialises the calls (the output lock).
#pragma once

#include "engine/foundation/buffers/gdatabuffer.h"

class ChunkFramer {
 public:
  static constexpr int kSendBufferSize = 8192;
  static constexpr int kMaxChunk = 8192;
  static constexpr int kMaxPiece = 2900;

  struct Options {
    bool chunked = false;    // chunked encoding in use
    bool finishing = false;  // the final flush runs: the body ends with this call's data
    bool trident = false;    // the client is "Trident/6" and the body is not finishing
    int threshold = 0;       // work only when more than this is buffered (or a chunk is open, or finishing)
    const char* trailer = nullptr;  // "Name: value\r\n" lines after the last chunk, or null
  };

  struct Piece {
    bool due = false;    // there was work; false: nothing to send now
    int length = 0;      // bytes in the send buffer, framing included
    int body = 0;        // body bytes among them
    bool more = false;   // body (or framing) remains for another piece
    bool ended = false;  // this piece ends the body
  };

  // Moves the next piece out of `buffer` into `send` (kSendBufferSize bytes).
  Piece Next(GDataBuffer& buffer, char* send, const Options& options);
  bool InChunk() const { return chunk_left_ > 0; }

 private:
  // The size of the next chunk for a Trident client: cut before its last
  // '>'; 0 when nothing should go now. Uses `send` as scratch.
  static int TridentChunkSize(const GDataBuffer& buffer, char* send, int size);

  int chunk_left_ = 0;
};
