// OpenSSL objects held by unique_ptr, freed on every path.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

namespace platform {

struct OpenSslFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  void operator()(BIGNUM* number) const { BN_clear_free(number); }
  void operator()(BN_CTX* context) const { BN_CTX_free(context); }
  void operator()(OSSL_PARAM_BLD* builder) const { OSSL_PARAM_BLD_free(builder); }
  void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};

using PKeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using PKeyContextPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree>;
using BigNumPtr = std::unique_ptr<BIGNUM, OpenSslFree>;
using BigNumContextPtr = std::unique_ptr<BN_CTX, OpenSslFree>;
using ParamBuilderPtr = std::unique_ptr<OSSL_PARAM_BLD, OpenSslFree>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, OpenSslFree>;

// An RSA key shared by the key handles and the context's slot that hold it.
using SharedPKey = std::shared_ptr<EVP_PKEY>;
inline SharedPKey Share(PKeyPtr key) { return SharedPKey(key.release(), EVP_PKEY_free); }

}  // namespace platform
