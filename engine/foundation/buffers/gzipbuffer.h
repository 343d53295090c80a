// GZipBuffer: a GDataBuffer whose Write compresses into the gzip format (RFC
// 1952), for response bodies sent to clients that accept gzip and for the
// gzip script function. The buffer's bytes are the gzip stream, byte by byte:
//   1F 8B 08 00              identification, deflate, no flags
//   MTIME                    the clock's time at the first write, 32 bits LE
//   00 0B                    XFL 0, OS 11 (NTFS), kept for existing readers
//   raw deflate              window bits -15, memory level 8, default strategy
//   CRC-32, ISIZE            of the uncompressed bytes, 32 bits LE each
// The stream is complete only after a write with flush 4 (finish); the owner
// finishes it before sending. Deflate failures raise W022 (zlib_error.h).
#pragma once

#include <zlib.h>

#include <cstdint>

#include "engine/foundation/buffers/gdatabuffer.h"

class GZipBuffer : public GDataBuffer {
 public:
  // `level` is zlib's: 0 to 9, -1 for zlib's default. The first block is
  // sized for a quarter of `expected_size` (4096 when that is below 1).
  explicit GZipBuffer(int level = Z_DEFAULT_COMPRESSION, int expected_size = 0);
  ~GZipBuffer() override;

  // Compresses `length` bytes of `data`. `flush` is zlib's: 0 none, 2 sync
  // (the bytes so far become decodable), 4 finish (ends the stream and
  // appends the trailer, once; `data` may then be null). Writing after the
  // finish raises W001 "_state==1".
  void Write(const void* data, int length, int flush = Z_NO_FLUSH) override;

 private:
  enum State : int32_t { kNotStarted = 0, kCompressing = 1, kFinished = 2 };

  void Start();
  // Runs deflate over the input until it is taken (and, for a flush, until
  // zlib has nothing more to give); returns zlib's last result.
  int Deflate(int length_hint, int flush);
  void Finish();
  [[noreturn]] void Fail(const char* function, int result);

  z_stream stream_{};
  int32_t level_;
  uint32_t crc_;
  int32_t state_ = kNotStarted;
};
