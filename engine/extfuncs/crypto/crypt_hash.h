// CryptHash: a CryptoAPI hash object of a context (CALG_SHA1, CALG_MD5,
// CALG_SSL3_SHAMD5). Counted; holds its context. Failures raise W020.
#pragma once

#include "common/refptr.h"
#include "engine/extfuncs/crypto/crypt_context.h"
#include "engine/foundation/text/gstr.h"
#include "platform/crypto/wincrypt.h"

class CryptHash : public RefBase_TS {
 public:
  CryptHash(CryptContext* context, platform::ALG_ID algorithm);
  ~CryptHash() override;
  CryptHash(const CryptHash&) = delete;
  CryptHash& operator=(const CryptHash&) = delete;

  platform::HCRYPTHASH Handle() const { return hash_; }

  void HashData(const void* bytes, int length);
  // The hash size in bytes.
  int Size();
  // The value in lower-case hex, two characters a byte; finishes the hash.
  GStr HexValue();

 private:
  refptr<CryptContext> context_;
  platform::HCRYPTHASH hash_ = 0;
};
