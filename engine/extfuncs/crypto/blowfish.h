// Blowfish: the engine's own symmetric cipher and its password hash.
//
// The block cipher is Blowfish as published (16 rounds, the tables of pi), but
// every block operation of a context is chained through a 64-bit value that
// the context holds, the encryptions inside the key schedule included. So
// Encrypt and Decrypt are CBC with the chaining value as the IV, and keys,
// ciphertexts and password hashes are this engine's own: stored password
// texts, encrypted values and key text blocks depend on them byte for byte.
//
// Byte order: data and IV bytes are read as two little-endian words per
// 8-byte block (bytes 0-3 the left half); key and salt bytes are folded into
// the schedule as big-endian words. Only the first 72 key bytes count.
//
// A context lives for one operation on one thread: constructed, keyed (SetKey
// and optionally SetIV, or HashPassword), used, destroyed. Keying a used
// context gives another schedule, since the schedule's first encryption
// takes the chaining value the context holds. The destructor wipes the
// key-dependent tables. Nothing here allocates but the hash text.
#pragma once

#include <cstdint>

#include "engine/extfuncs/crypto/blowfish_tables.h"
#include "engine/foundation/text/gstr.h"

class Blowfish {
 public:
  static constexpr int kSaltLength = 16;
  static constexpr int kMinCost = 32;
  static constexpr int kMaxCost = 255;

  Blowfish() noexcept;
  ~Blowfish();
  Blowfish(const Blowfish&) = delete;
  Blowfish& operator=(const Blowfish&) = delete;

  // Loads the initial tables, expands `key` into them and sets the chaining
  // value to zero. A key of no bytes is CInvalidArgException.
  void SetKey(const void* key, int length);
  // The chaining value: zero, then the first min(length, 8) bytes.
  void SetIV(const void* bytes, int length);

  // Encrypts `count` bytes into PaddedLength(count) bytes of `destination`,
  // the bytes past `count` taken as zero (and written as zero into the buffer
  // when it is the source too). Returns the padded length; 0 writes nothing.
  int Encrypt(const void* source, void* destination, int count);
  // Decrypts the whole blocks that cover `count` bytes; both buffers hold
  // PaddedLength(count) bytes and may be the same.
  void Decrypt(const void* source, void* destination, int count);

  // One chained block operation.
  void EncryptBlock(uint32_t& left, uint32_t& right) noexcept;
  void DecryptBlock(uint32_t& left, uint32_t& right) noexcept;

  // n rounded up to a multiple of 8 (0 stays 0).
  static int PaddedLength(int n) noexcept { return (n + 7) & ~7; }

  // The 56-character password text: base64 of version 0, the clamped cost
  // (32..255), the 16-byte salt and "OrpheanBeholderScryDoubt" encrypted 64
  // times under the schedule of 2^(cost/8) rounds. The password counts up to
  // its NUL; an empty one is the key of one zero byte. Use a fresh context:
  // the hash starts from the chaining value the context holds. The text stays
  // owned by the context.
  const GStr& HashPassword(const char* password, const uint8_t* salt, int cost);
  // The rounds of a cost after clamping: 2^(cost * 0.125) truncated.
  static uint32_t PasswordRounds(int cost) noexcept;

 private:
  friend class BlowfishTestAccess;

  void InitState() noexcept;
  void ExpandKey(const uint8_t* key, int length) noexcept;
  void ExpandKeySalted(const uint8_t* salt, int salt_length, const uint8_t* key, int key_length) noexcept;
  void MixKey(const uint8_t* key, int length) noexcept;
  // F of the bytes a, b, c, d of x (high to low): ((S0[a] + S1[b]) ^ S2[c]) + S3[d].
  uint32_t Round(uint32_t x) const noexcept {
    const uint32_t* s0 = words_ + kBlowfishPWords;
    const uint32_t* s1 = s0 + kBlowfishSBoxWords;
    const uint32_t* s2 = s1 + kBlowfishSBoxWords;
    const uint32_t* s3 = s2 + kBlowfishSBoxWords;
    return ((s0[x >> 24] + s1[(x >> 16) & 0xFF]) ^ s2[(x >> 8) & 0xFF]) + s3[x & 0xFF];
  }
  void EncryptRaw(uint32_t& left, uint32_t& right) const noexcept;

  // P (18 words) and then the four S-boxes, in the order the schedule fills them.
  static constexpr int kWords = kBlowfishPWords + kBlowfishSBoxes * kBlowfishSBoxWords;
  uint32_t words_[kWords];
  uint32_t chain_left_ = 0;
  uint32_t chain_right_ = 0;
  GStr hash_text_;
};
