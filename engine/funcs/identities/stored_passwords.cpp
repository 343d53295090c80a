/*
 * Makes the stored texts of a password and checks a password against one. MatchesStored is the way
 * in for checks: it picks a form by the stored text's length, and that form's matcher recomputes
 * the text or digest from the password, with the salt and cost read back from the stored text
 * where there are any. The makers and matchers must therefore hash the same bytes in the same
 * order.
 */
#include "engine/funcs/identities/stored_passwords.h"

#include <openssl/crypto.h>

#include <cstring>

#include "engine/extfuncs/crypto/blowfish.h"
#include "engine/foundation/codecs/base64.h"
#include "engine/foundation/codecs/gmd5.h"

namespace identities {
namespace {

// The lengths follow from base64, which turns 3 bytes into 4 characters: 4 + 16 = 20 salted bytes
// give 28 characters, 29 with the "=" in front, and 2 + 16 + 24 = 42 expensive bytes give 56.
constexpr int kSaltedTextLength = 29;
constexpr int kSaltedBytes = kSaltedSaltLength + GMD5::kDigestSize;
constexpr int kExpensiveTextLength = 56;
constexpr int kExpensiveBytes = 2 + Blowfish::kSaltLength + 24;
constexpr int kPlainTextLength = 32;
constexpr int kDecodeCapacity = 64;

bool SameBytes(const void* a, const void* b, size_t length) { return CRYPTO_memcmp(a, b, length) == 0; }

bool SameText(const GStr& stored, const GStr& computed) {
  // The lengths must agree first, as the byte comparison reads that many bytes from both texts.
  return stored.GetLength() == computed.GetLength() &&
         SameBytes(stored.c_str(), computed.c_str(), static_cast<size_t>(stored.GetLength()));
}

// The base64 `text` decoded to exactly `expected` bytes into `out`.
bool DecodeExactly(const char* text, uint8_t (&out)[kDecodeCapacity], int expected) {
  // The count goes in as the room in the buffer and comes back as the number of bytes decoded.
  int count = kDecodeCapacity;
  return Base64Decode(text, out, count) && count == expected;
}

bool MatchesSalted(const GStr& stored, const char* password) {
  uint8_t bytes[kDecodeCapacity];
  if (!DecodeExactly(stored.c_str() + 1, bytes, kSaltedBytes)) return false;
  GMD5 md5;
  md5.Update(reinterpret_cast<const char*>(bytes), kSaltedSaltLength);
  md5.Update(password, -1);
  return SameBytes(md5.Digest(), bytes + kSaltedSaltLength, GMD5::kDigestSize);
}

bool MatchesExpensive(const GStr& stored, const char* password) {
  uint8_t bytes[kDecodeCapacity];
  // Byte 0 is the version, byte 1 the cost, and the salt starts at byte 2; hashing again with that
  // cost and salt must give the whole stored text.
  if (!DecodeExactly(stored.c_str(), bytes, kExpensiveBytes) || bytes[0] != 0) return false;
  Blowfish cipher;
  return SameText(stored, cipher.HashPassword(password, bytes + 2, bytes[1]));
}

bool MatchesPlain(const GStr& stored, const char* password) {
  // Both suffixes are always tried, so the time tells neither.
  const bool first = SameText(stored, PlainDigest(password, kPlainSuffix));
  const bool second = SameText(stored, PlainDigest(password, kOtherPlainSuffix));
  return first || second;
}

}  // namespace

GStr PlainDigest(const char* password, const char* suffix) {
  GMD5 md5;
  md5.Update(password, -1);
  md5.Update(suffix, -1);
  return GStr(md5.HexDigest());
}

GStr SaltedDigest(const char* password, const uint8_t (&salt)[kSaltedSaltLength]) {
  GMD5 md5;
  // The salt goes in before the password, as in MatchesSalted; swapping them in one place alone
  // would make stored texts stop matching.
  md5.Update(reinterpret_cast<const char*>(salt), kSaltedSaltLength);
  md5.Update(password, -1);
  uint8_t bytes[kSaltedBytes];
  std::memcpy(bytes, salt, kSaltedSaltLength);
  std::memcpy(bytes + kSaltedSaltLength, md5.Digest(), GMD5::kDigestSize);
  return "=" + Base64EncodeLine(bytes, kSaltedBytes);
}

std::string OutsideTableForm(const char* password) {
  std::string form(kOutsideTableLength, ' ');
  for (int i = 0; i < kOutsideTableLength && password[i]; ++i) form[i] = password[i];
  for (char& byte : form) {
    // The byte is read as unsigned so that those above 127 stay out of the negative range. Both
    // 'a' (212 - 97) and 'A' (180 - 65) give 115, so letters match in either case; a padding blank
    // gives 148, and 200 gives -20, which the mask makes 236.
    const int b = static_cast<unsigned char>(byte);
    byte = static_cast<char>(((b >= 'a' && b <= 'z') ? 212 - b : 180 - b) & 0xff);
  }
  return form;
}

bool MatchesStored(const GStr& stored, const char* password, bool outside_table) {
  if (outside_table) {
    const std::string form = OutsideTableForm(password);
    // A mismatch here is not final: the stored text may still be in one of the other forms, so the
    // check goes on to the switch.
    if (stored.GetLength() == kOutsideTableLength && SameBytes(stored.c_str(), form.data(), form.size())) return true;
  }
  switch (stored.GetLength()) {
    case kSaltedTextLength:
      return stored.c_str()[0] == '=' && MatchesSalted(stored, password);
    case kExpensiveTextLength:
      return MatchesExpensive(stored, password);
    case kPlainTextLength:
      return MatchesPlain(stored, password);
    default:
      return false;
  }
}

}  // namespace identities
