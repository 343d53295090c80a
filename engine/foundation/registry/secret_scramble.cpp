/*
 * Converts secrets to and from their framed registry form. Both directions build the same
 * keystream from key material, prefix and extra key and XOR it with the bytes, so reading must
 * repeat exactly the inputs of writing. The prefix travels in front of the scrambled bytes, which
 * is how the reader gets it back. The functions without a key argument fetch the key material from
 * the registry and pass it on.
 */
#include "engine/foundation/registry/secret_scramble.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "engine/foundation/codecs/base64.h"
#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/registry/gregkey.h"

namespace {

// Put around the caller's extra key in the digest, so that key material and
// extra key cannot be shifted into one another.
constexpr char kExtraKeySeparator[] = "\x1f|extra|\x1f";
constexpr int kMinimumFramedLength = 11;  // "&[" + 8 Base64 characters (the prefix) + "]"

void RandomPrefix(unsigned char prefix[kScramblePrefixSize]) {
  size_t filled = 0;
  while (filled < kScramblePrefixSize) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal; the loop then
    // asks again for the rest only.
    const ssize_t got = getrandom(prefix + filled, kScramblePrefixSize - filled, 0);
    if (got > 0) {
      filled += static_cast<size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      std::random_device device;  // kernels without getrandom
      for (; filled < kScramblePrefixSize; ++filled) prefix[filled] = static_cast<unsigned char>(device());
    }
  }
}

struct Keystream {
  unsigned char digest[GMD5::kDigestSize];
  bool chained;  // an extra key also chains each byte to the secret byte one digest length before
};

Keystream MakeKeystream(const char* key_material, const unsigned char* prefix, const char* extra_key) {
  GMD5 md5;
  md5.Update(key_material, -1);
  md5.Update(reinterpret_cast<const char*>(prefix), kScramblePrefixSize);
  // Null and "" are different extra keys: "" still adds the separator to the digest and switches
  // chaining on, so a secret written with one does not read back with the other.
  if (extra_key != nullptr) {
    md5.Update(extra_key, -1);
    md5.Update(kExtraKeySeparator, -1);
    md5.Update(extra_key, -1);
  }
  Keystream stream;
  memcpy(stream.digest, md5.Digest(), sizeof stream.digest);
  stream.chained = extra_key != nullptr;
  return stream;
}

// What byte `index` of the secret is combined with; `secret` holds the plain
// bytes before `index`.
unsigned char MaskAt(const Keystream& stream, const unsigned char* secret, int index) {
  // The digest repeats every 16 bytes. With an extra key, byte 16 is masked with digest[0] ^
  // secret[0] ^ 16, since 17 * 16 = 272 and 272 & 0xFF = 16.
  unsigned char mask = stream.digest[index % GMD5::kDigestSize];
  if (stream.chained && index >= GMD5::kDigestSize) {
    mask ^= static_cast<unsigned char>(secret[index - GMD5::kDigestSize] ^ ((17 * index) & 0xFF));
  }
  return mask;
}

}  // namespace

GStr GetScrambleKey() {
  GRegKey key(HKEY_LOCAL_MACHINE, kScrambleKeyPath);
  const GStr material = key.GetString(kScrambleKeyValue, kDefaultScrambleKey);
  return material.IsEmpty() ? GStr(kDefaultScrambleKey) : material;
}

GStr ScrambleSecret(const char* secret, const char* extra_key) {
  return ScrambleSecretWithKey(GetScrambleKey(), secret, extra_key);
}

GStr UnscrambleSecret(const char* text, const char* extra_key) {
  return UnscrambleSecretWithKey(GetScrambleKey(), text, extra_key);
}

GStr ScrambleSecretWithKey(const char* key_material, const char* secret, const char* extra_key,
                           const unsigned char* prefix) {
  const int length = secret != nullptr ? static_cast<int>(strlen(secret)) : 0;
  std::vector<unsigned char> bytes(kScramblePrefixSize + length);
  if (prefix != nullptr) {
    memcpy(bytes.data(), prefix, kScramblePrefixSize);
  } else {
    RandomPrefix(bytes.data());
  }
  const Keystream stream = MakeKeystream(key_material, bytes.data(), extra_key);
  const auto* plain = reinterpret_cast<const unsigned char*>(secret);
  // The mask is taken from the plain bytes, not from the scrambled ones, because the reader has
  // the plain bytes at hand when it gets there.
  for (int i = 0; i < length; ++i) bytes[kScramblePrefixSize + i] = plain[i] ^ MaskAt(stream, plain, i);
  GStr text = Base64Encode(bytes.data(), static_cast<int>(bytes.size()));
  text.Remove('\n');
  return "&[" + text + "]";
}

GStr UnscrambleSecretWithKey(const char* key_material, const char* text, const char* extra_key) {
  const GStr framed(text);
  const int length = framed.GetLength();
  if (length < kMinimumFramedLength || framed.Left(2) != "&[" || framed[length - 1] != ']') return framed;
  // Drops the two opening characters and the closing bracket: 11 characters leave 8, the prefix of
  // an empty secret.
  const GStr encoded = framed.Mid(2, length - 3);
  // Base64 text is longer than what it decodes to, so its own length is room enough; `count` goes
  // in as that room and is then used as the number of decoded bytes.
  std::vector<unsigned char> bytes(encoded.GetLength());
  int count = static_cast<int>(bytes.size());
  if (!Base64Decode(encoded, bytes.data(), count) || count < kScramblePrefixSize) return GStr();
  const Keystream stream = MakeKeystream(key_material, bytes.data(), extra_key);
  const int secret_length = count - kScramblePrefixSize;
  GStr secret;
  auto* plain = reinterpret_cast<unsigned char*>(secret.GetBuffer(secret_length));
  // Must run upwards: with chaining, MaskAt reads the byte 16 places back, which this loop has
  // already restored.
  for (int i = 0; i < secret_length; ++i) plain[i] = bytes[kScramblePrefixSize + i] ^ MaskAt(stream, plain, i);
  secret.ReleaseBuffer(secret_length);
  return secret;
}
