#include "engine/funcs/crypt/rsa_private_key.h"

#include "engine/extfuncs/crypto/crypt_error.h"
#include "engine/funcs/crypt/crypt_handlers.h"

namespace crypt_funcs {

RsaPrivateKey::RsaPrivateKey(const PositionalArguments& arguments, const char* function)
    : function_(function), strict_(arguments.Count() < 4 || arguments[3].GetBool()), context_(new CryptContext()) {
  key_ = context_->ImportKeyText(arguments[1].GetString(), arguments[2].GetString(), strict_);
  if (!key_ && strict_) RaiseFor('W', 34, function_);
}

uint32_t RsaPrivateKey::KeySpec() const {
  uint32_t algorithm = 0;
  uint32_t length = sizeof algorithm;
  if (!platform::CryptGetKeyParam(key_->Handle(), platform::KP_ALGID, reinterpret_cast<uint8_t*>(&algorithm), &length,
                                  0)) {
    ThrowCryptoError("CryptGetKeyParam(KP_ALGID)");
  }
  return algorithm == platform::CALG_RSA_SIGN ? platform::AT_SIGNATURE : platform::AT_KEYEXCHANGE;
}

bool RsaPrivateKey::Refuse() const {
  if (strict_) RaiseFor('W', 25, function_);
  return true;
}

}  // namespace crypt_funcs
