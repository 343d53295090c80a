// GRawData: the bytes of one load of a static file, and beside them the
// gzip copy made once at load time for the types ever sent compressed, so
// that no request compresses anything.
//
// Invariant: once Load returned, nothing in the object changes. A reload
// makes a new object and swaps the file's reference, so a request still
// sending the old bytes keeps them alive; the last reference frees them.
// The bytes are followed by one NUL, so a text file reads as a C string too.
//
// Lengths are 64-bit: files of 2 GiB and more load and send whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"

class GHttpRequest;

class GRawData : public RefBase_TS {
 public:
  // The gzip level of the compressed copy.
  static constexpr int kGzipLevel = 6;
  // Pieces a send writes, each flushed at once: a lost client is noticed
  // after at most this much.
  static constexpr int kPieceSize = 2048;

  GRawData() = default;

  // Reads `file` from its current position to its end. The length is the
  // bytes actually read, never more than the file's size when the load
  // began (a file that shrank meanwhile serves only what was read; one that
  // grew, only the size seen first). With `with_gzip` the compressed copy is
  // made too. `after_size_query` (tests) runs between the size query and
  // the read. False on a read error (errno tells which); gzip failures
  // raise (GFatalExc*).
  bool Load(FILE* file, bool with_gzip, const std::function<void()>& after_size_query = nullptr);
  // Takes `length` bytes read elsewhere (a record of the data file).
  void Assign(const char* bytes, int64_t length, bool with_gzip);

  // What a send does with the response.
  struct SendFacts {
    GStr content_type;
    int64_t modified = 0;  // the file's time: Last-Modified
    bool included = false; // no headers, never compressed
  };
  // What a send counts: the variant's length and the bytes written.
  struct Sent {
    int64_t length = 0;
    int64_t written = 0;
  };
  // Sends the bytes: the headers (unless included), then the chosen
  // variant in pieces while the request is active.
  Sent Run(GHttpRequest& request, const SendFacts& facts) const;

  int64_t GetLength() const { return length_; }
  const char* GetBytes() const { return bytes_.get(); }
  // -1 without a compressed copy.
  int64_t GetCompressedLength() const { return compressed_length_; }
  const char* GetCompressedBytes() const { return compressed_.get(); }
  // "\"<md5 of the bytes in lower-case hex>\"".
  GStr QuotedMD5() const;

 private:
  void Compress();
  // The compression decision and its headers; whether the copy goes.
  bool ChooseCompressed(GHttpRequest& request, const SendFacts& facts) const;

  int64_t length_ = -1;
  std::unique_ptr<char[]> bytes_;
  int64_t compressed_length_ = -1;
  std::unique_ptr<char[]> compressed_;
};
