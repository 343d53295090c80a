// Hash objects: MD5 and SHA-1 over OpenSSL's digests, and the 36-byte
// CALG_SSL3_SHAMD5 value (MD5 and SHA-1 side by side) that only HP_HASHVAL
// sets, which signatures sign as it stands.
#include <openssl/evp.h>

#include "platform/base/last_error.h"
#include "platform/crypto/crypt_objects.h"

namespace platform {
namespace {

constexpr uint32_t kShaMd5Size = 36;

const EVP_MD* DigestOf(ALG_ID algorithm) {
  switch (algorithm) {
    case CALG_MD5: return EVP_md5();
    case CALG_SHA1: return EVP_sha1();
    default: return nullptr;
  }
}

// A null digest marks CALG_SSL3_SHAMD5. The size is known before the hash is finished: 16 for MD5,
// 20 for SHA-1, otherwise 36.
uint32_t HashSize(const CryptHashObject& hash) {
  return hash.digest ? static_cast<uint32_t>(EVP_MD_CTX_get_size(hash.digest.get())) : kShaMd5Size;
}

// Fixes the value: the digest of what was hashed, once.
bool Finish(CryptHashObject& hash) {
  // EVP_DigestFinal_ex may run only once on a context, so later calls rely on the stored value.
  // The same test preserves a value set through CryptSetHashParam.
  if (hash.finished) return true;
  if (!hash.digest) return Fail(NTE_BAD_HASH_STATE);  // SSL3_SHAMD5 before HP_HASHVAL was set
  uint8_t value[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(hash.digest.get(), value, &size) != 1) return Fail(NTE_FAIL);
  hash.value.Assign(value, size);
  SecureWipe(value, sizeof value);
  hash.finished = true;
  return true;
}

// Lays the number out low byte first whatever the machine's own order: 20 becomes the bytes 14 00
// 00 00 in hexadecimal.
bool CopyNumber(uint32_t number, uint8_t* data, uint32_t* length) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                            static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
  return CopyOut(bytes, sizeof bytes, data, length);
}

}  // namespace

// Builds the object completely before AddHash, so a failure leaves the handle 0 and nothing in the
// table. Keyed hashes are not offered: a key other than 0 is refused.
bool CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, uint32_t flags, HCRYPTHASH* hash) {
  if (hash == nullptr) return Fail(kErrorInvalidParameter);
  *hash = 0;
  auto context = FindProvider(provider);
  if (!context) return Fail(NTE_BAD_UID);
  if (key != 0) return Fail(NTE_BAD_KEY);
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  auto object = std::make_shared<CryptHashObject>();
  // Keeps the provider alive as long as the hash; CryptDeriveKey also compares it with the
  // provider it was given.
  object->provider = std::move(context);
  object->algorithm = algorithm;
  if (algorithm != CALG_SSL3_SHAMD5) {
    const EVP_MD* digest = DigestOf(algorithm);
    if (digest == nullptr) return Fail(NTE_BAD_ALGID);
    object->digest.reset(EVP_MD_CTX_new());
    if (!object->digest || EVP_DigestInit_ex(object->digest.get(), digest, nullptr) != 1) return Fail(NTE_FAIL);
  }
  *hash = AddHash(std::move(object));
  return true;
}

// Adds data to an open hash. Once the value is fixed, by reading it, setting it or deriving a key
// from it, more data is refused. Null data is accepted with a length of 0.
bool CryptHashData(HCRYPTHASH hash, const uint8_t* data, uint32_t length, uint32_t flags) {
  auto object = FindHash(hash);
  if (!object) return Fail(NTE_BAD_HASH);
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  if (!object->digest) return Fail(NTE_BAD_ALGID);
  if (object->finished) return Fail(NTE_BAD_HASH_STATE);
  if (data == nullptr && length > 0) return Fail(kErrorInvalidParameter);
  return EVP_DigestUpdate(object->digest.get(), data, length) == 1 || Fail(NTE_FAIL);
}

bool CryptGetHashParam(HCRYPTHASH hash, uint32_t param, uint8_t* data, uint32_t* length, uint32_t flags) {
  auto object = FindHash(hash);
  if (!object) return Fail(NTE_BAD_HASH);
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  switch (param) {
    case HP_ALGID: return CopyNumber(object->algorithm, data, length);
    case HP_HASHSIZE: return CopyNumber(HashSize(*object), data, length);
    case HP_HASHVAL:
      // Asking for the size alone does not finish the hash, so more data may follow. Passing a
      // buffer finishes it even when the buffer is too small, but the value is kept and a second
      // call with enough room gets it.
      if (data == nullptr) return CopyOut(nullptr, HashSize(*object), nullptr, length);
      if (!Finish(*object)) return false;
      return CopyOut(object->value.data(), static_cast<uint32_t>(object->value.size()), data, length);
    default: return Fail(NTE_BAD_TYPE);
  }
}

bool CryptSetHashParam(HCRYPTHASH hash, uint32_t param, const uint8_t* data, uint32_t flags) {
  auto object = FindHash(hash);
  if (!object) return Fail(NTE_BAD_HASH);
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  if (param != HP_HASHVAL) return Fail(NTE_BAD_TYPE);
  if (data == nullptr) return Fail(kErrorInvalidParameter);
  // There is no length argument: data must hold 16, 20 or 36 bytes, as the algorithm demands. For
  // MD5 and SHA-1 this value takes the place of what was hashed, since Finish then returns early.
  object->value.Assign(data, HashSize(*object));
  object->finished = true;
  return true;
}

bool CryptDestroyHash(HCRYPTHASH hash) { return RemoveHash(hash) || Fail(NTE_BAD_HASH); }

// The finished value of a hash, for the key derivation.
bool FinishedHashValue(HCRYPTHASH hash, SecretBytes& value) {
  auto object = FindHash(hash);
  if (!object) return Fail(NTE_BAD_HASH);
  // Closes the hash: CryptHashData on it fails from here on.
  if (!Finish(*object)) return false;
  value.Assign(object->value.data(), object->value.size());
  return true;
}

}  // namespace platform
