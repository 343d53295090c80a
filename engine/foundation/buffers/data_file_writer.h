// DataFileWriter: writes the file form that cstreambuf reads, for the packer
// of application data files and for tests. It mirrors the reader's switches:
//
//   DataFileWriter out(fd);
//   out.AddKey(fixed_key_text);            // the same key material, in the
//   out.AddKey(header_lines);              // same order, as the reader feeds
//   out.Write(header_lines); out.Write("27@");
//   out.StartScramble();                   // where the reader calls StartDecipher
//   out.StartDeflate();                    // where it calls StartInflate
//   out.Write(body...);
//   out.Close();                           // completes the zlib stream
//   out.Write(plain tail...);
//
// Scrambling applies the key stream of key_stream.h to the bytes as they go to
// the file, after deflating; the zlib stream is RFC 1950 with its header and
// Adler-32. Write failures raise W017 "_write", deflate failures W022. The
// descriptor stays open; its owner closes it.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <memory>
#include <optional>

#include "engine/foundation/buffers/key_stream.h"
#include "engine/foundation/codecs/gmd5.h"

class DataFileWriter {
 public:
  explicit DataFileWriter(int fd);
  // An unfinished zlib stream stays unfinished: Close completes it.
  ~DataFileWriter();
  DataFileWriter(const DataFileWriter&) = delete;
  DataFileWriter& operator=(const DataFileWriter&) = delete;

  // Feeds `length` bytes of `text` (-1: up to the NUL) into the key digest.
  void AddKey(const char* text, int length = -1);
  // Scrambles every byte written to the file from here on.
  void StartScramble();
  // Deflates everything written from here on into one zlib stream.
  void StartDeflate(int level = Z_DEFAULT_COMPRESSION);
  void Write(const void* data, size_t length);
  // Completes the zlib stream, ends scrambling and resets the key digest.
  void Close();

 private:
  // Runs deflate over the pending input with `flush`, writing what it makes.
  void Deflate(int flush);
  // Completes and ends the zlib stream, when one is open.
  void EndDeflate();
  // Scrambles `data` (our own scratch bytes) when that is on, and writes it.
  void Emit(char* data, size_t length);

  int fd_;
  GMD5 key_digest_;
  std::optional<KeyStream> key_stream_;
  bool deflating_ = false;
  z_stream zstream_{};
  std::unique_ptr<char[]> scratch_;
};
