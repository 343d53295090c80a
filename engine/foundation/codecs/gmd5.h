// GMD5: the MD5 message digest of RFC 1321, for entity tags, session
// identifiers, cache keys, checksums and the stored-secret scrambler.
//
// Feed bytes with Update, then take the result with HexDigest or Digest; both
// finish the message and re-initialise the context, so one object digests
// message after message. The returned buffer belongs to the object and stays
// valid until the next digest or the object's end. Not thread-safe.
#pragma once

#include <cstdint>

class GMD5 {
 public:
  GMD5();
  // Initialised, then fed with `data`; length -1 means up to the NUL.
  GMD5(const char* data, int length);

  // Feeds `length` bytes; length -1 means up to the NUL.
  void Update(const char* data, int length);

  // 32 lower-case hexadecimal digits and a NUL.
  const char* HexDigest();
  // The 16 raw digest bytes.
  const unsigned char* Digest();

  static constexpr int kDigestSize = 16;

  // The serial context that templates keep between calls, in the layout of
  // RFC 1321's MD5_CTX: the four state words, the length in bits as two words
  // (low first), each little-endian, then the 64-byte block buffer. A context
  // saved part way and loaded into a fresh object continues the same digest.
  static constexpr int kContextSize = 88;
  void SaveContext(unsigned char context[kContextSize]) const;
  void LoadContext(const unsigned char context[kContextSize]);

 private:
  void Init();
  void Transform(const unsigned char block[64]);
  void Final(unsigned char digest[kDigestSize]);

  uint32_t state_[4];
  uint32_t bit_count_[2];  // low word first
  unsigned char block_[64];
  unsigned char result_[33];
};
