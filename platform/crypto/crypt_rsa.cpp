// RSA encryption, decryption, signing and verifying with PKCS #1 v1.5, the
// byte strings least significant byte first as the provider writes them.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>

#include "platform/base/last_error.h"
#include "platform/crypto/crypt_objects.h"

namespace platform {
namespace {

constexpr uint32_t kPkcs1Overhead = 11;

uint32_t ModulusBytes(const SharedPKey& key) { return static_cast<uint32_t>(EVP_PKEY_get_size(key.get())); }

using Init = int (*)(EVP_PKEY_CTX*);

// A context for one operation with PKCS #1 v1.5 padding; null on failure.
PKeyContextPtr Pkcs1Context(const SharedPKey& key, Init init) {
  PKeyContextPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!context || init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
    return nullptr;
  }
  return context;
}

void CopyReversed(const uint8_t* from, size_t length, uint8_t* to) { std::reverse_copy(from, from + length, to); }

bool CheckCall(const std::shared_ptr<CryptKeyObject>& key, HCRYPTHASH hash, bool final, uint32_t flags,
               uint32_t* length) {
  if (length == nullptr) return Fail(kErrorInvalidParameter);
  if (!key) return Fail(NTE_BAD_KEY);
  if (hash != 0) return Fail(NTE_BAD_HASH);
  if (flags != 0 || !final) return Fail(NTE_BAD_FLAGS);
  if (!key->rsa) return Fail(NTE_BAD_ALGID);
  return true;
}

// A CALG_SSL3_SHAMD5 hash whose 36 bytes were set; null (with the error set)
// for anything else.
std::shared_ptr<CryptHashObject> SignableHash(HCRYPTHASH hash, uint32_t flags) {
  auto object = FindHash(hash);
  uint32_t error = 0;
  if (!object) {
    error = NTE_BAD_HASH;
  } else if (flags != 0) {
    error = NTE_BAD_FLAGS;
  } else if (object->algorithm != CALG_SSL3_SHAMD5) {
    error = NTE_BAD_ALGID;
  } else if (!object->finished) {
    error = NTE_BAD_HASH_STATE;
  }
  if (error == 0) return object;
  Fail(error);
  return nullptr;
}

// The size rules of an output of `size` bytes: a null `data` asks for it, a
// buffer of `room` bytes must hold it. False when there is nothing to write.
bool RoomFor(uint32_t size, const uint8_t* data, uint32_t room, uint32_t* length) {
  if (data != nullptr && room >= size) return true;
  *length = size;
  if (data != nullptr) Fail(kErrorMoreData);
  return false;
}

}  // namespace

bool CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, bool final, uint32_t flags, uint8_t* data, uint32_t* length,
                  uint32_t buffer_length) {
  auto object = FindKey(key);
  if (!CheckCall(object, hash, final, flags, length)) return false;
  if (object->algorithm == CALG_RSA_SIGN) return Fail(NTE_BAD_KEY);
  const uint32_t size = ModulusBytes(object->rsa);
  if (*length > size - kPkcs1Overhead) return Fail(NTE_BAD_LEN);
  if (!RoomFor(size, data, buffer_length, length)) return data == nullptr;
  PKeyContextPtr context = Pkcs1Context(object->rsa, EVP_PKEY_encrypt_init);
  SecretBytes cipher;
  cipher.Resize(size);
  size_t written = size;
  if (!context || EVP_PKEY_encrypt(context.get(), cipher.data(), &written, data, *length) != 1 || written != size) {
    return FailOpenSsl(NTE_FAIL);
  }
  CopyReversed(cipher.data(), size, data);
  *length = size;
  return true;
}

bool CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, bool final, uint32_t flags, uint8_t* data, uint32_t* length) {
  auto object = FindKey(key);
  if (!CheckCall(object, hash, final, flags, length)) return false;
  if (!object->has_private) return Fail(NTE_NO_KEY);
  if (object->algorithm == CALG_RSA_SIGN) return Fail(NTE_BAD_KEY);
  const uint32_t size = ModulusBytes(object->rsa);
  if (data == nullptr || *length != size) return Fail(NTE_BAD_DATA);
  PKeyContextPtr context = Pkcs1Context(object->rsa, EVP_PKEY_decrypt_init);
  if (!context) return FailOpenSsl(NTE_FAIL);
  // Newer OpenSSL answers broken padding with random bytes; the provider's
  // answer is an error. Older versions know no such switch, and the error
  // they queue must not reach the thread's next OpenSSL call (a TLS one).
  ERR_set_mark();
  EVP_PKEY_CTX_ctrl_str(context.get(), "rsa_pkcs1_implicit_rejection", "0");
  ERR_pop_to_mark();
  SecretBytes cipher, plain;
  cipher.Resize(size);
  plain.Resize(size);
  CopyReversed(data, size, cipher.data());
  size_t written = size;
  if (EVP_PKEY_decrypt(context.get(), plain.data(), &written, cipher.data(), size) != 1) {
    return FailOpenSsl(NTE_BAD_DATA);
  }
  if (written > 0) std::memcpy(data, plain.data(), written);
  *length = static_cast<uint32_t>(written);
  return true;
}

bool CryptSignHashA(HCRYPTHASH hash, uint32_t key_spec, const char* /*description*/, uint32_t flags,
                    uint8_t* signature, uint32_t* length) {
  if (length == nullptr) return Fail(kErrorInvalidParameter);
  auto object = SignableHash(hash, flags);
  if (!object) return false;
  // AT_KEYEXCHANGE or AT_SIGNATURE only, not an algorithm id.
  SharedPKey* slot = key_spec == AT_KEYEXCHANGE || key_spec == AT_SIGNATURE ? SlotOf(*object->provider, key_spec) : nullptr;
  if (slot == nullptr) return Fail(NTE_BAD_KEY);
  if (!*slot) return Fail(NTE_NO_KEY);
  const SharedPKey pair = *slot;
  const uint32_t size = ModulusBytes(pair);
  if (!RoomFor(size, signature, *length, length)) return signature == nullptr;
  PKeyContextPtr context = Pkcs1Context(pair, EVP_PKEY_sign_init);
  SecretBytes signed_value;
  signed_value.Resize(size);
  size_t written = size;
  if (!context || EVP_PKEY_sign(context.get(), signed_value.data(), &written, object->value.data(),
                                object->value.size()) != 1 || written != size) {
    return FailOpenSsl(NTE_FAIL);
  }
  CopyReversed(signed_value.data(), size, signature);
  *length = size;
  return true;
}

bool CryptVerifySignatureA(HCRYPTHASH hash, const uint8_t* signature, uint32_t length, HCRYPTKEY key,
                           const char* /*description*/, uint32_t flags) {
  auto object = SignableHash(hash, flags);
  if (!object) return false;
  auto key_object = FindKey(key);
  if (!key_object || !key_object->rsa) return Fail(NTE_BAD_KEY);
  const uint32_t size = ModulusBytes(key_object->rsa);
  if (signature == nullptr || length != size) return Fail(NTE_BAD_SIGNATURE);
  SecretBytes reversed;
  reversed.Resize(size);
  CopyReversed(signature, size, reversed.data());
  PKeyContextPtr context = Pkcs1Context(key_object->rsa, EVP_PKEY_verify_init);
  if (!context) return FailOpenSsl(NTE_FAIL);
  if (EVP_PKEY_verify(context.get(), reversed.data(), size, object->value.data(), object->value.size()) != 1) {
    return FailOpenSsl(NTE_BAD_SIGNATURE);
  }
  return true;
}

}  // namespace platform
