// The private key of rsa_decrypt and rsa_sign: the key text block (the second
// argument) read with the pass phrase (the third) under the strict flag (the
// fourth, true when absent). Without strict a key that cannot be read or used
// leaves the result undef; with it, a block that gives no key is W034 and a
// key the provider refuses W025.
#pragma once

#include "common/refptr.h"
#include "engine/extfuncs/crypto/crypt_context.h"
#include "engine/extfuncs/crypto/crypt_key.h"
#include "engine/funcs/registry/func_table.h"

namespace crypt_funcs {

class RsaPrivateKey {
 public:
  // Reads the key; raises W025 (a failed import) or W034 (no key) under strict.
  RsaPrivateKey(const PositionalArguments& arguments, const char* function);

  explicit operator bool() const { return static_cast<bool>(key_); }
  CryptKey* operator->() const { return key_.get(); }
  CryptContext& Context() const { return *context_; }
  // AT_KEYEXCHANGE or AT_SIGNATURE: the slot the key went to, so a
  // signature key signs from its own slot.
  uint32_t KeySpec() const;

  // The provider refused the key: W025 under strict, else true (handled,
  // result left undef).
  bool Refuse() const;

 private:
  const char* function_;
  bool strict_;
  refptr<CryptContext> context_;
  refptr<CryptKey> key_;
};

}  // namespace crypt_funcs
