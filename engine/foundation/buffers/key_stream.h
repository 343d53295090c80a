// The key stream that scrambles the body of packaged application data files.
//
// The rule is fixed by the files already written; never change it:
//   D       = the 16-byte MD5 digest of the key material fed so far;
//   block n = MD5(D followed by n as 8 bytes little-endian), 16 bytes;
//   the i-th byte (from 0) after scrambling starts is XORed with byte i mod 16
//   of block i div 16.
// Scrambling and descrambling are the same operation. The producer of data
// files (data_file_writer.h) and the reader (cstreambuf.h) both use this
// class, so they cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

class KeyStream {
 public:
  static constexpr int kDigestSize = 16;

  // Starts at byte 0 of the stream keyed by `digest`.
  explicit KeyStream(const unsigned char digest[kDigestSize]);

  // XORs `length` bytes in place with the next key bytes and moves past them.
  void Apply(char* data, size_t length);
  // Moves back by `count` bytes, for bytes given back to the file unread, so
  // that they meet the same key bytes when they are read again.
  void Rewind(uint64_t count);
  uint64_t Position() const { return position_; }

 private:
  void LoadBlock(uint64_t number);

  unsigned char digest_[kDigestSize];
  uint64_t position_ = 0;
  uint64_t block_number_ = UINT64_MAX;  // none loaded yet
  unsigned char block_[kDigestSize];
};
