// RSA key pairs as key text blocks, and encryption and decryption with them
// through the CryptoAPI layer (PKCS #1 v1.5, ciphertexts least significant
// byte first).
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/extfuncs/crypto/crypt_context.h"
#include "engine/extfuncs/crypto/crypt_error.h"
#include "engine/extfuncs/crypto/crypt_key.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/crypt/crypt_handlers.h"
#include "engine/funcs/crypt/rsa_private_key.h"
#include "engine/values/numbers/number_text.h"
#include "platform/base/last_error.h"
#include "platform/crypto/secure_wipe.h"

namespace crypt_funcs {
namespace {

constexpr int64_t kMinKeyBits = 384;
constexpr int64_t kMaxKeyBits = 16384;

void AddText(ZenItem& list, const char* name, const GStr& text) {
  ZenItem element(text.c_str());
  list.AddToList(&element, name, true);
}

bool GenPair(ZenItem& result, const PositionalArguments& arguments, uint32_t key_spec, const char* function) {
  const TraceScope trace(function);
  const int64_t bits = (static_cast<int64_t>(ToInt32(arguments[0].GetNumber())) + 7) / 8 * 8;
  if (bits < kMinKeyBits || bits > kMaxKeyBits) RaiseFor('W', 23, function);
  refptr<CryptContext> context = new CryptContext();
  refptr<CryptKey> key = context->GenKey(static_cast<int>(bits), key_spec);
  result.SetList();
  AddText(result, "public_key", key->WriteKeyText(false, nullptr));
  AddText(result, "private_key", key->WriteKeyText(true, arguments[1].GetString()));
  return true;
}

}  // namespace

bool RsaGenKeyPair(ZenItem& result, const PositionalArguments& arguments) {
  return GenPair(result, arguments, platform::AT_KEYEXCHANGE, "crypt::rsa_genkeypair");
}

bool RsaGenSigPair(ZenItem& result, const PositionalArguments& arguments) {
  return GenPair(result, arguments, platform::AT_SIGNATURE, "crypt::rsa_gensigpair");
}

bool RsaEncrypt(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("crypt::rsa_encrypt");
  refptr<CryptContext> context = new CryptContext();
  refptr<CryptKey> key = context->ImportKeyText(arguments[1].GetString(), nullptr, true);
  if (!key) RaiseFor('W', 34, "crypt::rsa_encrypt");
  const DataBytes data = DataOf(arguments[0]);
  uint32_t size = static_cast<uint32_t>(data.length);
  if (!platform::CryptEncrypt(key->Handle(), 0, true, 0, nullptr, &size, 0)) {
    if (platform::GetLastError() == platform::NTE_BAD_LEN) RaiseFor('W', 24, "crypt::rsa_encrypt");
    ThrowCryptoError("CryptEncrypt");
  }
  std::vector<uint8_t> buffer(std::max<size_t>(size, static_cast<size_t>(data.length)));
  if (data.length > 0) std::memcpy(buffer.data(), data.data, static_cast<size_t>(data.length));
  uint32_t length = static_cast<uint32_t>(data.length);
  if (!platform::CryptEncrypt(key->Handle(), 0, true, 0, buffer.data(), &length,
                              static_cast<uint32_t>(buffer.size()))) {
    ThrowCryptoError("CryptEncrypt");
  }
  result.SetBinary(buffer.data(), static_cast<int>(size));
  return true;
}

bool RsaDecrypt(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("crypt::rsa_decrypt");
  result.SetUndef();
  RsaPrivateKey key(arguments, "crypt::rsa_decrypt");
  if (!key) return true;
  const DataBytes data = DataOf(arguments[0]);
  platform::SecretBytes plain(data.data, static_cast<size_t>(data.length));
  uint32_t length = static_cast<uint32_t>(data.length);
  if (!platform::CryptDecrypt(key->Handle(), 0, true, 0, plain.data(), &length)) {
    const uint32_t error = platform::GetLastError();
    if (error == platform::NTE_BAD_DATA) RaiseFor('W', 26, "crypt::rsa_decrypt");
    if (error == platform::NTE_BAD_KEY || error == platform::NTE_NO_KEY) return key.Refuse();
    ThrowCryptoError("CryptDecrypt");
  }
  result.SetBinary(plain.data(), static_cast<int>(length));
  return true;
}

}  // namespace crypt_funcs
