/*
 * Acquires one provider handle and turns requests for random bytes, RSA pairs, pass phrase keys
 * and key texts into CryptKey objects that hold this context. Both pass phrase derivations end the
 * same way: the key is made first, then given its salt, which GenRandom supplies when the caller
 * has none. Key texts are looked up in the cache of imported keys first and go to the RSA text
 * reader only on a miss.
 */
#include "engine/extfuncs/crypto/crypt_context.h"

#include <cstring>
#include <string_view>

#include "engine/extfuncs/crypto/crypt_error.h"
#include "engine/extfuncs/crypto/crypt_hash.h"
#include "engine/extfuncs/crypto/crypt_key.h"
#include "engine/extfuncs/crypto/rsa_key_text.h"
#include "engine/extfuncs/crypto/sha256.h"
#include "platform/crypto/imported_key_cache.h"
#include "platform/crypto/secure_wipe.h"

namespace {

// The 40-bit key length in the upper 16 bits, and a salt of the unused bits.
constexpr uint32_t kRc4Flags = (40u << 16) | platform::CRYPT_CREATE_SALT;

}  // namespace

CryptContext::CryptContext() {
  if (!platform::CryptAcquireContextA(&provider_, nullptr, platform::MS_ENHANCED_PROV_A, platform::PROV_RSA_FULL,
                                      platform::CRYPT_VERIFYCONTEXT)) {
    ThrowCryptoError("CryptAcquireContext");
  }
}

// Hashes and keys hold a reference to the context, so this runs after their own handles are
// destroyed.
CryptContext::~CryptContext() { platform::CryptReleaseContext(provider_, 0); }

void CryptContext::GenRandom(int count, void* buffer) {
  // A negative count would become a huge unsigned one in the cast below.
  if (count <= 0) return;
  if (!platform::CryptGenRandom(provider_, static_cast<uint32_t>(count), static_cast<uint8_t*>(buffer))) {
    ThrowCryptoError("CryptGenRandom");
  }
}

refptr<CryptKey> CryptContext::GenKey(int bits, uint32_t key_spec) {
  platform::HCRYPTKEY key = 0;
  // The key length goes into the upper 16 bits: 2048 bits give 0x08000000, and the exportable flag
  // makes that 0x08000001.
  const uint32_t flags = (static_cast<uint32_t>(bits) << 16) | platform::CRYPT_EXPORTABLE;
  if (!platform::CryptGenKey(provider_, key_spec, flags, &key)) ThrowCryptoError("CryptGenKey");
  return new CryptKey(this, key);
}

refptr<CryptKey> CryptContext::DeriveKey(const char* passphrase, const uint8_t* salt, int salt_length) {
  platform::HCRYPTKEY handle = 0;
  {
    refptr<CryptHash> hash = new CryptHash(this, platform::CALG_SHA1);
    hash->HashData(passphrase, passphrase != nullptr ? static_cast<int>(std::strlen(passphrase)) : 0);
    if (!platform::CryptDeriveKey(provider_, platform::CALG_RC4, hash->Handle(), kRc4Flags, &handle)) {
      ThrowCryptoError("CryptDeriveKey");
    }
  }
  refptr<CryptKey> key = new CryptKey(this, handle);
  uint8_t random_salt[kRc4SaltLength];
  if (salt == nullptr) {
    GenRandom(kRc4SaltLength, random_salt);
    salt = random_salt;
    salt_length = kRc4SaltLength;
  }
  key->SetSalt(salt, salt_length);
  return key;
}

refptr<CryptKey> CryptContext::DeriveRawKey(const char* passphrase, const uint8_t* salt, int salt_length) {
  uint8_t random_salt[kRawSaltLength];
  if (salt == nullptr) {
    GenRandom(kRawSaltLength, random_salt);
    salt = random_salt;
    salt_length = kRawSaltLength;
  }
  Sha256 digest;
  digest.Update(salt, salt_length);
  if (passphrase != nullptr) digest.Update(passphrase, -1);
  refptr<CryptKey> key = new CryptKey(this, digest.Digest(), Sha256::kDigestLength);
  // The key has its own copy of the digest by now, so the hash object, which still carries the
  // same bytes, can be wiped.
  platform::SecureWipe(&digest, sizeof digest);
  key->SetSalt(salt, salt_length);
  return key;
}

refptr<CryptKey> CryptContext::ImportKeyText(const char* text, const char* passphrase, bool strict) {
  const std::string_view block = text ? text : "";
  platform::ImportedKeyCache& kept = platform::ImportedKeys();
  if (const platform::HCRYPTKEY key = kept.Find(provider_, block, passphrase)) return new CryptKey(this, key);
  refptr<CryptKey> key = ReadRsaKeyText(*this, text, passphrase, strict);
  // Only a successful import is kept, so a text that gave no key is read again next time. `strict`
  // plays no part in the lookup.
  if (key) kept.Keep(block, passphrase, key->Handle());
  return key;
}
