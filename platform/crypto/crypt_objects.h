// What the CryptoAPI handles stand for, inside the layer only. Each handle is
// a number in one table per kind, so a stale or foreign handle is refused
// instead of read; an object lives while a handle or a dependent object
// holds it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/crypto/openssl_handles.h"
#include "platform/crypto/secure_wipe.h"
#include "platform/crypto/wincrypt.h"

namespace platform {

struct CryptProviderObject {
  // The key pairs of the two slots (AT_KEYEXCHANGE, AT_SIGNATURE); null when empty.
  SharedPKey exchange_pair;
  SharedPKey signature_pair;
};

struct CryptHashObject {
  std::shared_ptr<CryptProviderObject> provider;
  ALG_ID algorithm = 0;
  DigestContextPtr digest;  // null for CALG_SSL3_SHAMD5
  bool finished = false;    // the value is fixed; no more data
  SecretBytes value;
};

struct CryptKeyObject {
  std::shared_ptr<CryptProviderObject> provider;
  ALG_ID algorithm = 0;  // CALG_RC4, CALG_RSA_KEYX or CALG_RSA_SIGN
  bool exportable = false;
  // RSA keys.
  SharedPKey rsa;
  bool has_private = false;
  // RC4 keys: the key bytes and the salt appended to them.
  SecretBytes rc4_key;
  SecretBytes salt;
};

HCRYPTPROV AddProvider(std::shared_ptr<CryptProviderObject> provider);
std::shared_ptr<CryptProviderObject> FindProvider(HCRYPTPROV handle);
bool RemoveProvider(HCRYPTPROV handle);

HCRYPTHASH AddHash(std::shared_ptr<CryptHashObject> hash);
std::shared_ptr<CryptHashObject> FindHash(HCRYPTHASH handle);
bool RemoveHash(HCRYPTHASH handle);

HCRYPTKEY AddKey(std::shared_ptr<CryptKeyObject> key);
std::shared_ptr<CryptKeyObject> FindKey(HCRYPTKEY handle);
bool RemoveKey(HCRYPTKEY handle);

// The slot of an RSA algorithm (CALG_RSA_KEYX, CALG_RSA_SIGN) or key slot name
// (AT_KEYEXCHANGE, AT_SIGNATURE); null for anything else.
SharedPKey* SlotOf(CryptProviderObject& provider, uint32_t algorithm_or_slot);

// Sets the thread's last error, drops what OpenSSL queued on it, and returns
// false.
bool FailOpenSsl(uint32_t code);

// The value of a hash, finishing it first (CryptDeriveKey's input).
bool FinishedHashValue(HCRYPTHASH hash, SecretBytes& value);

// Sets the thread's last error and returns false, for `return Fail(...)`.
bool Fail(uint32_t code);

// Copies `size` bytes out under the size rules of the Get*Param calls: a null
// `data` asks for the size, a short buffer is ERROR_MORE_DATA; `*length`
// receives the size in both cases.
bool CopyOut(const uint8_t* bytes, uint32_t size, uint8_t* data, uint32_t* length);

}  // namespace platform
