// CryptKey: a CryptoAPI key of a context, or raw key bytes for the engine's
// Blowfish (no handle), with its salt and its export. Counted; holds its
// context; its own mutex (GSync) is there for callers, none of its calls
// takes it. The export buffer, the raw bytes and the salt are wiped before
// their memory is freed. Failures raise W020.
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/extfuncs/crypto/crypt_context.h"
#include "engine/foundation/sync/gsync.h"
#include "engine/foundation/text/gstr.h"
#include "platform/crypto/secure_wipe.h"
#include "platform/crypto/wincrypt.h"

class CryptKey : public RefBase_TS, public GSync {
 public:
  static constexpr int kFirstExportBufferSize = 2048;

  // Takes over `key` (destroyed with this object).
  CryptKey(CryptContext* context, platform::HCRYPTKEY key);
  // A raw key: a copy of `length` bytes.
  CryptKey(CryptContext* context, const void* raw, int length);
  ~CryptKey() override;
  CryptKey(const CryptKey&) = delete;
  CryptKey& operator=(const CryptKey&) = delete;

  CryptContext* Context() const { return context_.get(); }
  platform::HCRYPTKEY Handle() const { return key_; }
  bool IsRaw() const { return key_ == 0; }

  // The key as a blob (PUBLICKEYBLOB or PRIVATEKEYBLOB) in the key's export
  // buffer, which later exports reuse; `length` receives the blob's length.
  // A CryptoAPI protecting key encrypts through the provider; a raw one with
  // a fresh Blowfish over the blob zero-filled to whole blocks, so the buffer
  // then holds PaddedLength(length) bytes of ciphertext.
  const uint8_t* Export(uint32_t blob_type, int& length, CryptKey* protecting);
  const uint8_t* GetRawKey(int& length) const;
  // The salt set on the key, else the provider's (KP_SALT), kept from then on.
  const uint8_t* GetSalt(int& length);
  // Keeps a copy as the salt; a CryptoAPI key also takes it as KP_SALT_EX.
  void SetSalt(const void* bytes, int length);
  // The key's RSA key text block (rsa_key_text.h).
  GStr WriteKeyText(bool private_key, const char* passphrase);

 private:
  refptr<CryptContext> context_;
  platform::HCRYPTKEY key_ = 0;
  bool has_salt_ = false;
  platform::SecretBytes salt_;
  platform::SecretBytes export_buffer_;  // empty before the first export
  platform::SecretBytes raw_;
};
