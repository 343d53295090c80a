/*
 * Hashes a message in 64-byte blocks, with the bit count doubling as the fill position of the
 * block buffer. AddBytes completes a partly filled buffer first, hashes further whole blocks
 * straight from the caller's memory and buffers the rest. Final pads, stores the digest and resets
 * the state, so the object can take a new message at once. SaveContext and LoadContext move an
 * unfinished hash between objects.
 */
#include "engine/extfuncs/crypto/sha256.h"

#include <cstring>

#include "engine/extfuncs/crypto/sha256_blocks.h"
#include "engine/foundation/codecs/hex_digits.h"

namespace {

constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr int kBlock = 64;
constexpr int kLengthOffset = 56;  // where the last block carries the bit count

void StoreLittle(uint32_t word, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
}

// The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
uint32_t LoadLittle(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void StoreBig(uint32_t word, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (24 - 8 * i));
}

}  // namespace

Sha256::Sha256() noexcept : buffer_{}, digest_{} { Init(); }

Sha256::Sha256(const char* text, int length) noexcept : Sha256() { Update(text, length); }

// Leaves buffer_ and digest_ alone: Final ends with this call, and Digest still has to return the
// stored bytes.
void Sha256::Init() noexcept {
  std::memcpy(state_, kInitialState, sizeof state_);
  bits_low_ = 0;
  bits_high_ = 0;
}

void Sha256::Update(const void* bytes, int length) noexcept {
  if (length < 0) length = static_cast<int>(std::strlen(static_cast<const char*>(bytes)));
  if (length > 0) AddBytes(static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(length));
}

void Sha256::AddBytes(const uint8_t* bytes, uint32_t length) noexcept {
  // After 70 bytes the count is 560 bits, so 6 bytes are waiting. The low word is enough, since
  // 2^32 bits are a whole number of blocks.
  const uint32_t used = (bits_low_ >> 3) % kBlock;
  const uint64_t bits = (static_cast<uint64_t>(bits_high_) << 32 | bits_low_) + 8 * static_cast<uint64_t>(length);
  bits_low_ = static_cast<uint32_t>(bits);
  bits_high_ = static_cast<uint32_t>(bits >> 32);

  auto* buffer = reinterpret_cast<uint8_t*>(buffer_);
  if (used > 0) {
    // With 60 bytes waiting and 10 new ones, 4 complete the block and 6 go to the start of the
    // buffer.
    const uint32_t take = length < kBlock - used ? length : kBlock - used;
    std::memcpy(buffer + used, bytes, take);
    bytes += take;
    length -= take;
    if (used + take < kBlock) return;
    Sha256Blocks()(state_, buffer, 1);
  }
  const uint32_t whole = length / kBlock;
  if (whole > 0) Sha256Blocks()(state_, bytes, whole);
  std::memcpy(buffer, bytes + whole * kBlock, length % kBlock);
}

void Sha256::Final() noexcept {
  auto* buffer = reinterpret_cast<uint8_t*>(buffer_);
  uint32_t used = (bits_low_ >> 3) % kBlock;
  buffer[used++] = 0x80;
  // The marker byte is counted already. A tail of 55 bytes gives 56 and still fits with the
  // length; one of 56 gives 57 and needs a second block.
  if (used > kLengthOffset) {
    std::memset(buffer + used, 0, kBlock - used);
    Sha256Blocks()(state_, buffer, 1);
    used = 0;
  }
  std::memset(buffer + used, 0, kLengthOffset - used);
  StoreBig(bits_high_, buffer + kLengthOffset);
  StoreBig(bits_low_, buffer + kLengthOffset + 4);
  Sha256Blocks()(state_, buffer, 1);
  for (int i = 0; i < 8; ++i) StoreBig(state_[i], digest_ + 4 * i);
  Init();
}

const uint8_t* Sha256::Digest() noexcept {
  Final();
  return digest_;
}

const char* Sha256::HexDigest() noexcept {
  Final();
  // The buffer is free for the text because Final has reset the bit count to zero. The next Update
  // may overwrite it.
  WriteLowerHex(digest_, kDigestLength, buffer_);
  buffer_[kHexLength] = '\0';
  return buffer_;
}

void Sha256::SaveContext(uint8_t* context) const noexcept {
  for (int i = 0; i < 8; ++i) StoreLittle(state_[i], context + 4 * i);
  StoreLittle(bits_low_, context + 32);
  StoreLittle(bits_high_, context + 36);
  std::memcpy(context + 40, buffer_, sizeof buffer_);
  // The bytes after the buffer carry nothing; zero, so no stale memory leaves.
  std::memset(context + 40 + sizeof buffer_, 0, kContextLength - 40 - sizeof buffer_);
}

void Sha256::LoadContext(const uint8_t* context) noexcept {
  for (int i = 0; i < 8; ++i) state_[i] = LoadLittle(context + 4 * i);
  // The fill position is derived from this count modulo 64, so a loaded value cannot place it
  // outside the block.
  bits_low_ = LoadLittle(context + 32);
  bits_high_ = LoadLittle(context + 36);
  std::memcpy(buffer_, context + 40, sizeof buffer_);
}
