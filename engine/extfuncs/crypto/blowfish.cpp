/*
 * Encrypts and decrypts 8-byte blocks with Blowfish in chained mode, and hashes passwords by a
 * slow, salted key expansion. SetKey and HashPassword both fill the same table words_, 18 P words
 * followed by the S-boxes, so hashing replaces a key set earlier. The chaining pair is shared too:
 * key expansion, Encrypt and Decrypt all read it and move it on, so successive calls continue one
 * chain, and an object must not be used by two threads at once. For data the order is SetKey,
 * SetIV, then Encrypt or Decrypt.
 */
#include "engine/extfuncs/crypto/blowfish.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/codecs/base64.h"
#include "engine/foundation/text/cexception.h"
#include "platform/crypto/secure_wipe.h"

namespace {

constexpr int kKeyBytesUsed = 4 * kBlowfishPWords;  // 72
constexpr int kSBoxStart = kBlowfishPWords;
constexpr char kMagicText[] = "OrpheanBeholderScryDoubt";
constexpr int kMagicLength = sizeof kMagicText - 1;  // 24 bytes, three blocks
constexpr int kMagicPasses = 64;
constexpr int kHashRecordLength = 2 + Blowfish::kSaltLength + kMagicLength;  // 42

uint32_t LoadLittle(const uint8_t* bytes) {
  // The top byte is cast first: as a promoted int, a value of 0x80 or more would be shifted into
  // the sign bit.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void StoreLittle(uint32_t word, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(word);
  bytes[1] = static_cast<uint8_t>(word >> 8);
  bytes[2] = static_cast<uint8_t>(word >> 16);
  bytes[3] = static_cast<uint8_t>(word >> 24);
}

uint32_t LoadBig(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

}  // namespace

Blowfish::Blowfish() noexcept {}

Blowfish::~Blowfish() {
  platform::SecureWipe(words_, sizeof words_);
  platform::SecureWipe(&chain_left_, sizeof chain_left_);
  platform::SecureWipe(&chain_right_, sizeof chain_right_);
}

void Blowfish::InitState() noexcept {
  std::memcpy(words_, kBlowfishInitialP, sizeof kBlowfishInitialP);
  std::memcpy(words_ + kSBoxStart, kBlowfishInitialS, sizeof kBlowfishInitialS);
}

inline void Blowfish::EncryptRaw(uint32_t& left, uint32_t& right) const noexcept {
  const uint32_t* p = words_;
  uint32_t l = left ^ p[0];
  uint32_t r = right;
#pragma GCC unroll 8
  // Sixteen rounds, two per step, so the halves swap roles instead of being exchanged. The crossed
  // assignment after the loop puts them in output order, with p[17] and p[0] as the outer
  // whitening words.
  for (int i = 1; i < 17; i += 2) {
    r ^= Round(l) ^ p[i];
    l ^= Round(r) ^ p[i + 1];
  }
  left = r ^ p[17];
  right = l;
}

void Blowfish::EncryptBlock(uint32_t& left, uint32_t& right) noexcept {
  left ^= chain_left_;
  right ^= chain_right_;
  EncryptRaw(left, right);
  chain_left_ = left;
  chain_right_ = right;
}

void Blowfish::DecryptBlock(uint32_t& left, uint32_t& right) noexcept {
  const uint32_t* p = words_;
  // Kept because left and right are overwritten with plain text, while the next block must be
  // chained to this cipher text.
  const uint32_t cipher_left = left;
  const uint32_t cipher_right = right;
  uint32_t l = left ^ p[17];
  uint32_t r = right;
#pragma GCC unroll 8
  for (int i = 16; i > 0; i -= 2) {
    r ^= Round(l) ^ p[i];
    l ^= Round(r) ^ p[i - 1];
  }
  left = r ^ p[0] ^ chain_left_;
  right = l ^ chain_right_;
  chain_left_ = cipher_left;
  chain_right_ = cipher_right;
}

// P[i] ^= the big-endian word of key bytes 4i .. 4i+3, positions taken modulo
// the length; only the first 72 bytes can take part.
void Blowfish::MixKey(const uint8_t* key, int length) noexcept {
  uint8_t stream[kKeyBytesUsed];
  // A 5-byte key gives positions 0 1 2 3 4 0 1 2 and so on; a length of 0 would divide by zero, so
  // callers pass at least 1.
  for (int i = 0; i < kKeyBytesUsed; ++i) stream[i] = key[i % length];
  for (int i = 0; i < kBlowfishPWords; ++i) words_[i] ^= LoadBig(stream + 4 * i);
  platform::SecureWipe(stream, sizeof stream);
}

// Each pair of the tables takes the chained encryption of the previous pair,
// so after the first (which encrypts the chaining value the context holds)
// every encryption is of a zero block under the tables changed so far. The
// chain stays in locals here, where stores into the tables cannot reach it.
void Blowfish::ExpandKey(const uint8_t* key, int length) noexcept {
  MixKey(key, length);
  uint32_t left = 0, right = 0;
  uint32_t chain_left = chain_left_, chain_right = chain_right_;
  for (int i = 0; i < kWords; i += 2) {
    left ^= chain_left;
    right ^= chain_right;
    EncryptRaw(left, right);
    chain_left = words_[i] = left;
    chain_right = words_[i + 1] = right;
  }
  chain_left_ = chain_left;
  chain_right_ = chain_right;
}

// As ExpandKey, with the salt's next two big-endian words folded into each
// pair before it is encrypted; the salt position starts again for the S-boxes.
void Blowfish::ExpandKeySalted(const uint8_t* salt, int salt_length, const uint8_t* key, int key_length) noexcept {
  MixKey(key, key_length);
  uint32_t left = 0, right = 0;
  uint32_t chain_left = chain_left_, chain_right = chain_right_;
  int position = 0;
  for (int i = 0; i < kWords; i += 2) {
    // The 18 P words are nine pairs. With a 16-byte salt the position alternates 0, 8 and would
    // stand at 8 here; the reset makes the S-boxes begin at 0.
    if (i == kSBoxStart) position = 0;
    left ^= LoadBig(salt + position) ^ chain_left;
    right ^= LoadBig(salt + position + 4) ^ chain_right;
    // The salt length must be a multiple of 8, or the two loads would run past its end.
    position = (position + 8) % salt_length;
    EncryptRaw(left, right);
    chain_left = words_[i] = left;
    chain_right = words_[i + 1] = right;
  }
  chain_left_ = chain_left;
  chain_right_ = chain_right;
}

void Blowfish::SetKey(const void* key, int length) {
  if (length < 1) throw CInvalidArgException("Blowfish::SetKey: a key of no bytes");
  InitState();
  ExpandKey(static_cast<const uint8_t*>(key), length);
  // Expansion leaves its last pair in the chain. Clearing it also discards an earlier SetIV, so
  // the IV is set after the key.
  chain_left_ = 0;
  chain_right_ = 0;
}

void Blowfish::SetIV(const void* bytes, int length) {
  uint8_t block[8] = {};
  std::memcpy(block, bytes, std::clamp(length, 0, 8));
  chain_left_ = LoadLittle(block);
  chain_right_ = LoadLittle(block + 4);
}

int Blowfish::Encrypt(const void* source, void* destination, int count) {
  if (count <= 0) return 0;
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  const int padded = PaddedLength(count);
  for (int offset = 0; offset < padded; offset += 8) {
    uint8_t block[8] = {};
    // A short last block is filled with zeros: 13 bytes go as 8, then 5 and three zeros. Working
    // on a copy lets source and destination be the same buffer.
    std::memcpy(block, in + offset, std::min(8, count - offset));
    uint32_t left = LoadLittle(block);
    uint32_t right = LoadLittle(block + 4);
    EncryptBlock(left, right);
    StoreLittle(left, out + offset);
    StoreLittle(right, out + offset + 4);
  }
  return padded;
}

void Blowfish::Decrypt(const void* source, void* destination, int count) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  for (int offset = 0; offset < count; offset += 8) {
    uint32_t left = LoadLittle(in + offset);
    uint32_t right = LoadLittle(in + offset + 4);
    DecryptBlock(left, right);
    StoreLittle(left, out + offset);
    StoreLittle(right, out + offset + 4);
  }
}

uint32_t Blowfish::PasswordRounds(int cost) noexcept {
  // Eight steps of cost double the rounds, and the fraction is cut off: within the limits, cost 40
  // gives 32 rounds and cost 41 gives 34.
  return static_cast<uint32_t>(std::exp2(std::clamp(cost, kMinCost, kMaxCost) * 0.125));
}

// The answer refers to hash_text_, so the next call on this object overwrites it. `salt` must hold
// kSaltLength bytes; a null password is hashed like an empty one.
const GStr& Blowfish::HashPassword(const char* password, const uint8_t* salt, int cost) {
  cost = std::clamp(cost, kMinCost, kMaxCost);
  // Bytes past the 72nd never reach the schedule, so the length stops there.
  static const uint8_t kEmptyKey[1] = {0};
  const int password_length = password != nullptr ? static_cast<int>(strnlen(password, kKeyBytesUsed)) : 0;
  const uint8_t* key = password_length > 0 ? reinterpret_cast<const uint8_t*>(password) : kEmptyKey;
  const int key_length = password_length > 0 ? password_length : 1;

  InitState();
  ExpandKeySalted(salt, kSaltLength, key, key_length);
  for (uint32_t round = PasswordRounds(cost); round > 0; --round) {
    ExpandKey(key, key_length);
    ExpandKey(salt, kSaltLength);
  }

  uint8_t record[kHashRecordLength];
  record[0] = 0;
  // The clamped cost is stored, so the record tells the cost really used.
  record[1] = static_cast<uint8_t>(cost);
  std::memcpy(record + 2, salt, kSaltLength);
  uint8_t* text = record + 2 + kSaltLength;
  std::memcpy(text, kMagicText, kMagicLength);
  // Encrypts the text in place, and the chain runs on from one pass to the next.
  for (int pass = 0; pass < kMagicPasses; ++pass) Encrypt(text, text, kMagicLength);
  hash_text_ = Base64EncodeLine(record, kHashRecordLength);
  return hash_text_;
}
