/*
 * Feeds bytes to a provider hash object and reads the result back as hex. HexValue has to come
 * after the last HashData, as CryptoAPI takes no more data once the value is read.
 */
#include "engine/extfuncs/crypto/crypt_hash.h"

#include <memory>

#include "engine/extfuncs/crypto/crypt_error.h"
#include "engine/foundation/codecs/hex_digits.h"

CryptHash::CryptHash(CryptContext* context, platform::ALG_ID algorithm) : context_(context) {
  if (!platform::CryptCreateHash(context_->Handle(), algorithm, 0, 0, &hash_)) ThrowCryptoError("CryptCreateHash");
}

// The body runs before context_ drops its reference, so the hash is destroyed while its provider
// is still held.
CryptHash::~CryptHash() { platform::CryptDestroyHash(hash_); }

void CryptHash::HashData(const void* bytes, int length) {
  if (!platform::CryptHashData(hash_, static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(length), 0)) {
    ThrowCryptoError("CryptHashData");
  }
}

int CryptHash::Size() {
  uint8_t size[4] = {};
  uint32_t length = sizeof size;
  if (!platform::CryptGetHashParam(hash_, platform::HP_HASHSIZE, size, &length, 0)) {
    ThrowCryptoError("CryptGetHashParam(HP_HASHSIZE)");
  }
  // The size arrives as four little-endian bytes: 20, 0, 0, 0 for SHA-1 gives 20.
  return size[0] | size[1] << 8 | size[2] << 16 | size[3] << 24;
}

GStr CryptHash::HexValue() {
  const int size = Size();
  auto value = std::make_unique<uint8_t[]>(size);
  uint32_t length = static_cast<uint32_t>(size);
  if (!platform::CryptGetHashParam(hash_, platform::HP_HASHVAL, value.get(), &length, 0)) {
    ThrowCryptoError("CryptGetHashParam(HP_HASHVAL)");
  }
  GStr text;
  WriteLowerHex(value.get(), static_cast<int>(length), text.GetBufferSetLength(2 * static_cast<int>(length)));
  return text;
}
