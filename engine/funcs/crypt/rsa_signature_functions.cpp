// rsa_sign and rsa_verify: PKCS #1 v1.5 signatures (least significant byte
// first) over a 36-byte value: data of up to 36 bytes itself, longer data
// its SHA-256, zero-filled.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/extfuncs/crypto/crypt_error.h"
#include "engine/extfuncs/crypto/crypt_hash.h"
#include "engine/extfuncs/crypto/sha256.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/crypt/crypt_handlers.h"
#include "engine/funcs/crypt/rsa_private_key.h"
#include "platform/base/last_error.h"

namespace crypt_funcs {
namespace {

// A CALG_SSL3_SHAMD5 hash of `context` holding the signed value of `data`.
refptr<CryptHash> SignedValue(CryptContext& context, const DataBytes& data) {
  refptr<CryptHash> hash = new CryptHash(&context, platform::CALG_SSL3_SHAMD5);
  const int size = hash->Size();
  std::vector<uint8_t> value(static_cast<size_t>(size), 0);
  if (data.length <= size) {
    if (data.length > 0) std::memcpy(value.data(), data.data, static_cast<size_t>(data.length));
  } else {
    Sha256 digest;
    digest.Update(data.data, data.length);
    std::memcpy(value.data(), digest.Digest(), std::min<size_t>(Sha256::kDigestLength, value.size()));
  }
  if (!platform::CryptSetHashParam(hash->Handle(), platform::HP_HASHVAL, value.data(), 0)) {
    ThrowCryptoError("CryptSetHashParam(HP_HASHVAL)");
  }
  return hash;
}

}  // namespace

// Signs with the key's own slot: a key pair of rsa_gensigpair sits in the
// signature slot, one of rsa_genkeypair in the exchange slot.
bool RsaSign(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("crypt::rsa_sign");
  result.SetUndef();
  RsaPrivateKey key(arguments, "crypt::rsa_sign");
  if (!key) return true;
  refptr<CryptHash> hash = SignedValue(key.Context(), DataOf(arguments[0]));
  const uint32_t key_spec = key.KeySpec();
  uint32_t size = 0;
  if (!platform::CryptSignHashA(hash->Handle(), key_spec, nullptr, 0, nullptr, &size)) {
    const uint32_t error = platform::GetLastError();
    if (error == platform::NTE_BAD_KEY || error == platform::NTE_NO_KEY) return key.Refuse();
    ThrowCryptoError("CryptSignHash");
  }
  std::vector<uint8_t> signature(size, 0);
  if (!platform::CryptSignHashA(hash->Handle(), key_spec, nullptr, 0, signature.data(), &size)) {
    ThrowCryptoError("CryptSignHash");
  }
  result.SetBinary(signature.data(), static_cast<int>(size));
  return true;
}

bool RsaVerify(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("crypt::rsa_verify");
  refptr<CryptContext> context = new CryptContext();
  refptr<CryptKey> key = context->ImportKeyText(arguments[2].GetString(), nullptr, true);
  if (!key) RaiseFor('W', 34, "crypt::rsa_verify");
  refptr<CryptHash> hash = SignedValue(*context, DataOf(arguments[0]));
  const ZenItem& signature = arguments[1];
  result.SetBool(platform::CryptVerifySignatureA(hash->Handle(), signature.GetBinaryData(),
                                                 static_cast<uint32_t>(signature.GetBinaryLength()), key->Handle(),
                                                 nullptr, 0));
  return true;
}

}  // namespace crypt_funcs
