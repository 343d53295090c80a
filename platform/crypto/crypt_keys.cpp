// Keys: RC4 keys derived from a hash, RSA key pairs generated, exported and
// imported as blobs, the salt of an RC4 key.
#include <openssl/evp.h>

#include <cstring>

#include "platform/base/last_error.h"
#include "platform/crypto/crypt_objects.h"
#include "platform/crypto/rc4.h"
#include "platform/crypto/rsa_blob.h"
#include "platform/crypto/rsa_keygen.h"

namespace platform {
namespace {

constexpr uint32_t kRc4FullKeyBytes = 16;  // key and salt together
constexpr uint32_t kRc4MaxKeyBytes = 256;
constexpr uint32_t kDefaultRsaBits = 1024;
constexpr uint32_t kBlobHeaderLength = sizeof(BLOBHEADER);

// The high half of flags is a key length in bits, the low half the CRYPT_ flags: 0x00280001 is 40
// bits with CRYPT_EXPORTABLE. A length of 0 asks for the default.
uint32_t KeyBits(uint32_t flags) { return flags >> 16; }
uint32_t KeyFlags(uint32_t flags) { return flags & 0xFFFF; }

// Encrypts or decrypts (the same for RC4) the bytes of a blob after its
// BLOBHEADER, with an RC4 key's key bytes followed by its salt.
void ApplyRc4(const CryptKeyObject& key, uint8_t* blob, uint32_t length) {
  // length counts the whole blob, header included; for a blob shorter than the header the
  // subtraction below would wrap around.
  if (length <= kBlobHeaderLength) return;
  SecretBytes full;
  full.Resize(key.rc4_key.size() + key.salt.size());
  std::memcpy(full.data(), key.rc4_key.data(), key.rc4_key.size());
  if (key.salt.size() > 0) std::memcpy(full.data() + key.rc4_key.size(), key.salt.data(), key.salt.size());
  // A new cipher for each blob starts the key stream from its beginning, so an import with the
  // same key and salt undoes what the export did.
  Rc4 cipher(full.data(), full.size());
  cipher.Apply(blob + kBlobHeaderLength, length - kBlobHeaderLength);
}

bool IsRc4(const CryptKeyObject& key) { return key.algorithm == CALG_RC4; }

}  // namespace

// Takes the key from the first bytes of the finished hash value. A wrong algorithm, flag, length
// or provider is refused before the hash is finished, so the caller can still go on hashing.
bool CryptDeriveKey(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTHASH hash, uint32_t flags, HCRYPTKEY* key) {
  if (key == nullptr) return Fail(kErrorInvalidParameter);
  *key = 0;
  auto context = FindProvider(provider);
  if (!context) return Fail(NTE_BAD_UID);
  if (algorithm != CALG_RC4) return Fail(NTE_BAD_ALGID);
  if ((KeyFlags(flags) & ~(CRYPT_EXPORTABLE | CRYPT_CREATE_SALT)) != 0) return Fail(NTE_BAD_FLAGS);
  const uint32_t bits = KeyBits(flags) != 0 ? KeyBits(flags) : 8 * kRc4FullKeyBytes;
  if (bits < 40 || bits > 8 * kRc4FullKeyBytes || bits % 8 != 0) return Fail(NTE_BAD_FLAGS);
  auto hash_object = FindHash(hash);
  if (!hash_object || hash_object->provider != context) return Fail(NTE_BAD_HASH);
  SecretBytes value;
  if (!FinishedHashValue(hash, value)) return false;
  // The value must be long enough for key and salt together: MD5 gives exactly 16 bytes, and the
  // last four of SHA-1's 20 go unused.
  if (value.size() < kRc4FullKeyBytes) return Fail(NTE_BAD_HASH);

  auto object = std::make_shared<CryptKeyObject>();
  object->provider = std::move(context);
  object->algorithm = CALG_RC4;
  object->exportable = (flags & CRYPT_EXPORTABLE) != 0;
  const uint32_t key_bytes = bits / 8;
  object->rc4_key.Assign(value.data(), key_bytes);
  // The bits of a 128-bit key that a shorter key leaves are its salt.
  const uint32_t salt_bytes = kRc4FullKeyBytes - key_bytes;
  // With 40 bits the key is bytes 0 to 4 of the hash value and the salt bytes 5 to 15; with 128
  // bits the salt is empty.
  if ((flags & CRYPT_CREATE_SALT) != 0) {
    object->salt.Assign(value.data() + key_bytes, salt_bytes);
  } else {
    // The salt keeps its length without taking bytes from the hash, so ApplyRc4 still works with
    // 16 bytes in all.
    object->salt.Resize(salt_bytes);
  }
  *key = AddKey(std::move(object));
  return true;
}

// Makes an RSA pair and puts it both in the provider's slot and behind a new key handle. The slot
// changes only after generation has succeeded, so a failure leaves the earlier pair in place.
bool CryptGenKey(HCRYPTPROV provider, ALG_ID algorithm, uint32_t flags, HCRYPTKEY* key) {
  if (key == nullptr) return Fail(kErrorInvalidParameter);
  *key = 0;
  auto context = FindProvider(provider);
  if (!context) return Fail(NTE_BAD_UID);
  SharedPKey* slot = SlotOf(*context, algorithm);
  if (slot == nullptr) return Fail(NTE_BAD_ALGID);
  if ((KeyFlags(flags) & ~CRYPT_EXPORTABLE) != 0) return Fail(NTE_BAD_FLAGS);
  const uint32_t bits = KeyBits(flags) != 0 ? KeyBits(flags) : kDefaultRsaBits;
  if (bits < kRsaMinBits || bits > kRsaMaxBits || bits % 8 != 0) return Fail(NTE_BAD_FLAGS);
  PKeyPtr pair = GenerateRsaKeyPair(static_cast<int>(bits));
  if (!pair) return FailOpenSsl(NTE_FAIL);

  auto object = std::make_shared<CryptKeyObject>();
  // Copied, not moved: slot points into the provider, and context is used again on the next line.
  object->provider = context;
  // The caller may have passed AT_KEYEXCHANGE or AT_SIGNATURE; the object records the matching
  // CALG_ value.
  object->algorithm = slot == &context->exchange_pair ? CALG_RSA_KEYX : CALG_RSA_SIGN;
  object->exportable = (flags & CRYPT_EXPORTABLE) != 0;
  // The object and the slot share one pair, so a handle keeps its key when a later call puts
  // another pair in the slot.
  object->rsa = Share(std::move(pair));
  object->has_private = true;
  *slot = object->rsa;
  *key = AddKey(std::move(object));
  return true;
}

// Writes an RSA key as a blob; an RC4 key has no rsa member set and is refused. A private blob
// needs both the private half and the exportable mark, a public blob neither.
bool CryptExportKey(HCRYPTKEY key, HCRYPTKEY export_key, uint32_t blob_type, uint32_t flags, uint8_t* data,
                    uint32_t* length) {
  if (length == nullptr) return Fail(kErrorInvalidParameter);
  auto object = FindKey(key);
  if (!object || !object->rsa) return Fail(NTE_BAD_KEY);
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  std::shared_ptr<CryptKeyObject> protecting;
  if (export_key != 0) {
    protecting = FindKey(export_key);
    // Only a private blob is encrypted, and only RC4 keys encrypt blobs here.
    if (!protecting || !IsRc4(*protecting) || blob_type != PRIVATEKEYBLOB) return Fail(NTE_BAD_KEY);
  }
  if (blob_type == PRIVATEKEYBLOB) {
    if (!object->has_private || !object->exportable) return Fail(NTE_BAD_KEY_STATE);
  } else if (blob_type != PUBLICKEYBLOB) {
    return Fail(NTE_BAD_TYPE);
  }
  const uint32_t size = RsaBlobLength(EVP_PKEY_get_bits(object->rsa.get()), blob_type);
  // Answers a size query or a short buffer before any key material is written out. The null source
  // is not read, because CopyOut returns ahead of its copy in both cases.
  if (data == nullptr || *length < size) return CopyOut(nullptr, size, data, length);
  SecretBytes blob;
  if (!WriteRsaBlob(object->rsa.get(), blob_type, object->algorithm, blob)) return FailOpenSsl(NTE_FAIL);
  if (protecting) ApplyRc4(*protecting, blob.data(), size);
  return CopyOut(blob.data(), size, data, length);
}

// Reads a blob into a new key, decrypting it first when import_key is given. Unlike in CryptGenKey
// the flags carry no length, so bits in their high half are refused.
bool CryptImportKey(HCRYPTPROV provider, const uint8_t* data, uint32_t length, HCRYPTKEY import_key, uint32_t flags,
                    HCRYPTKEY* key) {
  if (key == nullptr || (data == nullptr && length > 0)) return Fail(kErrorInvalidParameter);
  *key = 0;
  auto context = FindProvider(provider);
  if (!context) return Fail(NTE_BAD_UID);
  if ((flags & ~CRYPT_EXPORTABLE) != 0) return Fail(NTE_BAD_FLAGS);
  // Decryption works in place and the caller's data is const, so it needs a copy.
  SecretBytes blob(data, length);
  if (import_key != 0) {
    auto protecting = FindKey(import_key);
    if (!protecting || !IsRc4(*protecting)) return Fail(NTE_BAD_KEY);
    ApplyRc4(*protecting, blob.data(), length);
  }
  RsaBlobKey imported;
  if (!ReadRsaBlob(blob.data(), length, imported)) return FailOpenSsl(NTE_BAD_DATA);

  auto object = std::make_shared<CryptKeyObject>();
  object->provider = context;
  object->algorithm = imported.algorithm;
  object->exportable = (flags & CRYPT_EXPORTABLE) != 0;
  object->rsa = Share(std::move(imported.key));
  object->has_private = imported.has_private;
  // Only a blob with a private half replaces the provider's pair; a public key is reached through
  // its handle alone.
  if (object->has_private) *SlotOf(*context, object->algorithm) = object->rsa;
  *key = AddKey(std::move(object));
  return true;
}

// Replaces the salt of an RC4 key; data points to a CRYPT_DATA_BLOB, not to the salt bytes
// themselves. The new salt may be empty or differ in length from the derived one, and ApplyRc4
// uses it from the next blob on.
bool CryptSetKeyParam(HCRYPTKEY key, uint32_t param, const uint8_t* data, uint32_t flags) {
  auto object = FindKey(key);
  if (!object) return Fail(NTE_BAD_KEY);
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  if (param != KP_SALT_EX) return Fail(NTE_BAD_TYPE);
  if (!IsRc4(*object)) return Fail(NTE_BAD_KEY);
  const auto* salt = reinterpret_cast<const CRYPT_DATA_BLOB*>(data);
  if (salt == nullptr || (salt->pbData == nullptr && salt->cbData > 0)) return Fail(kErrorInvalidParameter);
  // Key and salt together may not exceed the longest RC4 key: a 5-byte key leaves room for 251
  // bytes of salt.
  if (object->rc4_key.size() + salt->cbData > kRc4MaxKeyBytes) return Fail(NTE_BAD_DATA);
  object->salt.Assign(salt->pbData, salt->cbData);
  return true;
}

bool CryptGetKeyParam(HCRYPTKEY key, uint32_t param, uint8_t* data, uint32_t* length, uint32_t flags) {
  auto object = FindKey(key);
  if (!object) return Fail(NTE_BAD_KEY);
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  // The algorithm can be asked of RSA and RC4 keys alike, the salt below only of RC4 keys.
  if (param == KP_ALGID) {
    const uint32_t algorithm = object->algorithm;
    return CopyOut(reinterpret_cast<const uint8_t*>(&algorithm), sizeof algorithm, data, length);
  }
  if (param != KP_SALT) return Fail(NTE_BAD_TYPE);
  if (!IsRc4(*object)) return Fail(NTE_BAD_KEY);
  return CopyOut(object->salt.data(), static_cast<uint32_t>(object->salt.size()), data, length);
}

bool CryptDestroyKey(HCRYPTKEY key) { return RemoveKey(key) || Fail(NTE_BAD_KEY); }

}  // namespace platform
