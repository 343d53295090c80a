// Sha256: SHA-256 (FIPS 180-4) with a context that templates keep.
//
// The object's fields form its 112-byte serial context, which the script
// functions hand out and take back as a binary value: the state words H0..H7,
// the message length in bits (low word, then high), each little-endian; the
// 64-byte block buffer; the byte that ends the hex text; 7 zero bytes. A
// context taken after some data and loaded into a fresh object continues the
// same hash. Finishing (HexDigest, Digest) starts a new empty message.
#pragma once

#include <cstdint>

class Sha256 {
 public:
  static constexpr int kDigestLength = 32;
  static constexpr int kHexLength = 2 * kDigestLength;
  static constexpr int kContextLength = 112;

  Sha256() noexcept;
  // Hashes `length` bytes of `text` at once; a length below 0 means up to
  // the terminating NUL.
  Sha256(const char* text, int length) noexcept;

  // Adds bytes; a length below 0 means up to the terminating NUL, 0 adds
  // nothing.
  void Update(const void* bytes, int length) noexcept;

  // Finishes: 64 lower-case hex characters, held in the block buffer until
  // the object is used again.
  const char* HexDigest() noexcept;
  // Finishes: the 32 digest bytes, held by the object.
  const uint8_t* Digest() noexcept;

  // The serial context (kContextLength bytes).
  void SaveContext(uint8_t* context) const noexcept;
  // Takes a serial context, from this object or another; bytes 105-111 are
  // ignored.
  void LoadContext(const uint8_t* context) noexcept;

 private:
  friend class Sha256TestAccess;

  void Init() noexcept;
  void Final() noexcept;
  void AddBytes(const uint8_t* bytes, uint32_t length) noexcept;

  uint32_t state_[8];
  uint32_t bits_low_;
  uint32_t bits_high_;
  // The unfinished block, then the byte that ends the hex text written over it.
  char buffer_[65];
  uint8_t digest_[kDigestLength];
};
