/*
 * Computes MD5 digests incrementally. Update gathers input in block_ and runs Transform on each
 * full 64 bytes, which folds them into state_; Final pads the message, writes out the state and
 * starts over with Init. The fill level of block_ is not stored but derived from bit_count_, so
 * the two must change together. HexDigest and Digest share result_, so either call overwrites what
 * the other returned.
 */
#include "engine/foundation/codecs/gmd5.h"

#include <cstring>

namespace {

// n must lie between 1 and 31, since a shift by 32 is undefined; the amounts in kShifts run from 4
// to 23.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Assembled byte by byte, so host byte order and alignment do not matter: 01 23 45 67 gives
// 0x67452301.
inline uint32_t LoadLittleEndian(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLittleEndian(uint32_t v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Per-step shift amounts, four per round.
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The additive constants: the integer part of 2^32 * |sin(i + 1)|.
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

}  // namespace

GMD5::GMD5() { Init(); }

GMD5::GMD5(const char* data, int length) {
  Init();
  Update(data, length);
}

void GMD5::Init() {
  state_[0] = 0x67452301;
  state_[1] = 0xEFCDAB89;
  state_[2] = 0x98BADCFE;
  state_[3] = 0x10325476;
  bit_count_[0] = bit_count_[1] = 0;
  memset(block_, 0, sizeof block_);
}

void GMD5::SaveContext(unsigned char context[kContextSize]) const {
  for (int i = 0; i < 4; ++i) StoreLittleEndian(state_[i], context + 4 * i);
  StoreLittleEndian(bit_count_[0], context + 16);
  StoreLittleEndian(bit_count_[1], context + 20);
  memcpy(context + 24, block_, sizeof block_);
}

void GMD5::LoadContext(const unsigned char context[kContextSize]) {
  for (int i = 0; i < 4; ++i) state_[i] = LoadLittleEndian(context + 4 * i);
  bit_count_[0] = LoadLittleEndian(context + 16);
  bit_count_[1] = LoadLittleEndian(context + 20);
  memcpy(block_, context + 24, sizeof block_);
}

void GMD5::Update(const char* data, int length) {
  if (data == nullptr) return;
  size_t remaining = length < 0 ? strlen(data) : static_cast<size_t>(length);
  const auto* in = reinterpret_cast<const unsigned char*>(data);
  // Bytes waiting in block_: a count of 440 bits is 55 bytes. The low word is enough, as 2^32 bits
  // is a whole number of blocks.
  size_t used = (bit_count_[0] >> 3) & 63;
  // Added in 64 bits so that a carry out of the low word reaches the high one.
  const uint64_t bits = (uint64_t(bit_count_[1]) << 32 | bit_count_[0]) + uint64_t(remaining) * 8;
  bit_count_[0] = static_cast<uint32_t>(bits);
  bit_count_[1] = static_cast<uint32_t>(bits >> 32);
  while (remaining > 0) {
    const size_t take = remaining < 64 - used ? remaining : 64 - used;
    memcpy(block_ + used, in, take);
    used += take;
    in += take;
    remaining -= take;
    if (used == 64) {
      Transform(block_);
      used = 0;
    }
  }
}

void GMD5::Transform(const unsigned char block[64]) {
  uint32_t words[16];
  for (int i = 0; i < 16; ++i) words[i] = LoadLittleEndian(block + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  // One step: mix, add word and constant, rotate, and shift the registers.
  auto step = [&](uint32_t mix, int index, int round, int step_number) {
    // The sum needs the old a, so it is taken before the registers shift; b then holds its old
    // value plus the rotated sum.
    const uint32_t sum = a + mix + words[index] + kSines[step_number];
    a = d;
    d = c;
    c = b;
    b += RotateLeft(sum, kShifts[round][step_number % 4]);
  };
  // The mix is evaluated as an argument, before step changes the registers.
  for (int i = 0; i < 16; ++i) step((b & c) | (~b & d), i, 0, i);
  // The order of the words differs by round: here 1, 6, 11 and so on, then 5, 8, 11 and 0, 7, 14
  // in the next two.
  for (int i = 16; i < 32; ++i) step((b & d) | (c & ~d), (5 * i + 1) % 16, 1, i);
  for (int i = 32; i < 48; ++i) step(b ^ c ^ d, (3 * i + 5) % 16, 2, i);
  for (int i = 48; i < 64; ++i) step(c ^ (b | ~d), (7 * i) % 16, 3, i);
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void GMD5::Final(unsigned char digest[kDigestSize]) {
  unsigned char length_bytes[8];
  // Saved before padding, because the Update calls below advance bit_count_ too.
  StoreLittleEndian(bit_count_[0], length_bytes);
  StoreLittleEndian(bit_count_[1], length_bytes + 4);
  // Pad with 0x80 and zeros up to 56 bytes modulo 64, then the bit length.
  const size_t used = (bit_count_[0] >> 3) & 63;
  // Ranges from 1 to 64: 3 bytes used need 53; 60 used need 60, since the length no longer fits
  // and a second block follows (60 + 60 + 8 = 128).
  const size_t pad = used < 56 ? 56 - used : 120 - used;
  static const unsigned char kPadding[64] = {0x80};
  Update(reinterpret_cast<const char*>(kPadding), static_cast<int>(pad));
  Update(reinterpret_cast<const char*>(length_bytes), 8);
  for (int i = 0; i < 4; ++i) StoreLittleEndian(state_[i], digest + 4 * i);
  Init();
}

const char* GMD5::HexDigest() {
  unsigned char digest[kDigestSize];
  Final(digest);
  static const char kHexDigits[] = "0123456789abcdef";
  for (int i = 0; i < kDigestSize; ++i) {
    result_[2 * i] = kHexDigits[digest[i] >> 4];
    result_[2 * i + 1] = kHexDigits[digest[i] & 15];
  }
  result_[2 * kDigestSize] = '\0';
  return reinterpret_cast<const char*>(result_);
}

const unsigned char* GMD5::Digest() {
  memset(result_, 0, sizeof result_);
  Final(result_);
  return result_;
}
