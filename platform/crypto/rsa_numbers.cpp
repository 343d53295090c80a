/*
 * Converts between an RSA key's numbers and an OpenSSL 3 EVP_PKEY, using named parameters both
 * ways. Building pushes the numbers into a parameter builder, turns that into an array and has an
 * RSA context make the key from it; reading fetches each parameter into the caller's struct. Both
 * directions take the private exponent as the mark of a private key, and both fail when such a key
 * lacks one of its CRT numbers.
 */
#include "platform/crypto/rsa_numbers.h"

#include <openssl/core_names.h>
#include <openssl/err.h>

namespace platform {

PKeyPtr RsaKeyFromNumbers(const RsaNumbers& numbers) {
  ParamBuilderPtr builder(OSSL_PARAM_BLD_new());
  if (!builder) return nullptr;
  // n and e must stay first: a public key uses just the first two rows.
  const struct {
    const char* name;
    const BIGNUM* value;
  } parts[] = {
      {OSSL_PKEY_PARAM_RSA_N, numbers.n.get()},           {OSSL_PKEY_PARAM_RSA_E, numbers.e.get()},
      {OSSL_PKEY_PARAM_RSA_D, numbers.d.get()},           {OSSL_PKEY_PARAM_RSA_FACTOR1, numbers.p.get()},
      {OSSL_PKEY_PARAM_RSA_FACTOR2, numbers.q.get()},     {OSSL_PKEY_PARAM_RSA_EXPONENT1, numbers.dp.get()},
      {OSSL_PKEY_PARAM_RSA_EXPONENT2, numbers.dq.get()},  {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, numbers.qinv.get()},
  };
  const int count = numbers.HasPrivate() ? 8 : 2;
  for (int i = 0; i < count; ++i) {
    // A private exponent without, say, q fails here instead of making a partial key.
    if (parts[i].value == nullptr || OSSL_PARAM_BLD_push_BN(builder.get(), parts[i].name, parts[i].value) != 1) {
      return nullptr;
    }
  }
  // The builder only refers to the pushed BIGNUMs until this call copies their values, so
  // `numbers` must stay unchanged up to here but need not outlive the key.
  ParamsPtr params(OSSL_PARAM_BLD_to_param(builder.get()));
  PKeyContextPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1) return nullptr;
  EVP_PKEY* key = nullptr;
  const int selection = numbers.HasPrivate() ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY;
  if (EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) != 1) return nullptr;
  return PKeyPtr(key);
}

bool RsaKeyNumbers(const EVP_PKEY* key, RsaNumbers& numbers) {
  const auto get = [key](const char* name, BigNumPtr& out) {
    // Starting from null makes OpenSSL allocate the BIGNUM, which `out` then owns.
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1) return false;
    out.reset(value);
    return true;
  };
  if (!EVP_PKEY_is_a(key, "RSA") || !get(OSSL_PKEY_PARAM_RSA_N, numbers.n) || !get(OSSL_PKEY_PARAM_RSA_E, numbers.e)) {
    return false;
  }
  // A public key has no private exponent; the lookup's queued error is not
  // one of ours to leave behind.
  ERR_set_mark();
  const bool has_private = get(OSSL_PKEY_PARAM_RSA_D, numbers.d);
  ERR_pop_to_mark();
  if (!has_private) return true;
  if (get(OSSL_PKEY_PARAM_RSA_FACTOR1, numbers.p) && get(OSSL_PKEY_PARAM_RSA_FACTOR2, numbers.q) &&
      get(OSSL_PKEY_PARAM_RSA_EXPONENT1, numbers.dp) && get(OSSL_PKEY_PARAM_RSA_EXPONENT2, numbers.dq) &&
      get(OSSL_PKEY_PARAM_RSA_COEFFICIENT1, numbers.qinv)) {
    return true;
  }
  // A private key without its CRT parts cannot be written as a blob.
  return false;
}

}  // namespace platform
