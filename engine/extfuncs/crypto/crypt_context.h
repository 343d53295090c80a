// CryptContext: a verify-only context of the CryptoAPI provider (keys live in
// memory only), for random bytes, key generation, key derivation and the
// import of RSA key text blocks. Counted: make it with new and hold it in a
// refptr; its hashes and keys hold it too. Used by the thread that made it.
// Every failed CryptoAPI call raises W020 (crypt_error.h); a constructor that
// fails leaves nothing acquired behind.
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "platform/crypto/wincrypt.h"

class CryptKey;

class CryptContext : public RefBase_TS {
 public:
  static constexpr int kRc4SaltLength = 11;
  static constexpr int kRawSaltLength = 32;

  CryptContext();
  ~CryptContext() override;
  CryptContext(const CryptContext&) = delete;
  CryptContext& operator=(const CryptContext&) = delete;

  platform::HCRYPTPROV Handle() const { return provider_; }

  void GenRandom(int count, void* buffer);
  // An exportable RSA key pair of `bits` bits for AT_KEYEXCHANGE or
  // AT_SIGNATURE.
  refptr<CryptKey> GenKey(int bits, uint32_t key_spec);
  // The provider's 40-bit RC4 key from the SHA-1 of the pass phrase (up to its
  // NUL; null is empty), with `salt` (11 random bytes when null) set as
  // KP_SALT_EX.
  refptr<CryptKey> DeriveKey(const char* passphrase, const uint8_t* salt, int salt_length);
  // A raw 32-byte key for Blowfish: the SHA-256 of the salt (32 random bytes
  // when null) followed by the pass phrase; the salt is kept on the key.
  refptr<CryptKey> DeriveRawKey(const char* passphrase, const uint8_t* salt, int salt_length);
  // The key of an RSA key text block (rsa_key_text.h), or null. A text
  // imported before with the same pass phrase gives the key kept then
  // (platform/crypto/imported_key_cache.h).
  refptr<CryptKey> ImportKeyText(const char* text, const char* passphrase, bool strict);

 private:
  platform::HCRYPTPROV provider_ = 0;
};
