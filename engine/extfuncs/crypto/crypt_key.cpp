/*
 * Wraps either a provider key handle or raw key bytes, and a zero handle is what tells the two
 * apart. Export lets the provider write the key blob and, when the protecting key is raw, encrypts
 * that blob in place with Blowfish. Salts are kept locally, so a salt set here is returned without
 * asking the provider.
 */
#include "engine/extfuncs/crypto/crypt_key.h"

#include "engine/extfuncs/crypto/blowfish.h"
#include "engine/extfuncs/crypto/crypt_error.h"
#include "engine/extfuncs/crypto/rsa_key_text.h"
#include "platform/base/last_error.h"

namespace {

constexpr int kFirstSaltBuffer = 16;

}  // namespace

CryptKey::CryptKey(CryptContext* context, platform::HCRYPTKEY key) : context_(context), key_(key) {}

CryptKey::CryptKey(CryptContext* context, const void* raw, int length) : context_(context) {
  raw_.Assign(static_cast<const uint8_t*>(raw), static_cast<size_t>(length));
}

CryptKey::~CryptKey() {
  // A raw key has no handle to destroy.
  if (key_ != 0) platform::CryptDestroyKey(key_);
}

const uint8_t* CryptKey::Export(uint32_t blob_type, int& length, CryptKey* protecting) {
  if (export_buffer_.size() == 0) export_buffer_.Resize(kFirstExportBufferSize);
  // A raw protecting key has the handle 0, so the provider writes a plain blob here and the
  // encryption follows below.
  const platform::HCRYPTKEY export_key = protecting != nullptr ? protecting->Handle() : 0;
  uint32_t size = static_cast<uint32_t>(export_buffer_.size());
  if (!platform::CryptExportKey(key_, export_key, blob_type, 0, export_buffer_.data(), &size)) {
    if (platform::GetLastError() != platform::kErrorMoreData) ThrowCryptoError("CryptExportKey");
    // The failed call left the needed size in `size`. A 4096-bit private key takes 2324 bytes,
    // more than the first 2048, and the buffer grows to 2328, which leaves room for the cipher's
    // zero fill.
    export_buffer_.Resize(static_cast<size_t>(Blowfish::PaddedLength(static_cast<int>(size))));
    size = static_cast<uint32_t>(export_buffer_.size());
    if (!platform::CryptExportKey(key_, export_key, blob_type, 0, export_buffer_.data(), &size)) {
      ThrowCryptoError("CryptExportKey");
    }
  }
  if (protecting != nullptr && protecting->IsRaw()) {
    // The buffer's size is a multiple of 8, so the padded blob fits.
    Blowfish cipher;
    int raw_length = 0;
    const uint8_t* raw = protecting->GetRawKey(raw_length);
    cipher.SetKey(raw, raw_length);
    cipher.Encrypt(export_buffer_.data(), export_buffer_.data(), static_cast<int>(size));
  }
  // This is the plain blob's length even after encryption; the key text records it so that the
  // reader can drop the fill.
  length = static_cast<int>(size);
  return export_buffer_.data();
}

const uint8_t* CryptKey::GetRawKey(int& length) const {
  length = static_cast<int>(raw_.size());
  return raw_.data();
}

const uint8_t* CryptKey::GetSalt(int& length) {
  if (!has_salt_) {
    platform::SecretBytes salt;
    salt.Resize(kFirstSaltBuffer);
    uint32_t size = kFirstSaltBuffer;
    if (!platform::CryptGetKeyParam(key_, platform::KP_SALT, salt.data(), &size, 0)) {
      if (platform::GetLastError() != platform::kErrorMoreData) ThrowCryptoError("CryptGetKeyParam(KP_SALT)");
      salt.Resize(size);
      if (!platform::CryptGetKeyParam(key_, platform::KP_SALT, salt.data(), &size, 0)) {
        ThrowCryptoError("CryptGetKeyParam(KP_SALT)");
      }
    }
    // `size` now holds the bytes the provider wrote, which can be fewer than the buffer has.
    salt_.Assign(salt.data(), size);
    has_salt_ = true;
  }
  length = static_cast<int>(salt_.size());
  return salt_.data();
}

void CryptKey::SetSalt(const void* bytes, int length) {
  salt_.Assign(static_cast<const uint8_t*>(bytes), static_cast<size_t>(length));
  has_salt_ = true;
  if (IsRaw()) return;
  // The blob points at the kept copy, not at the caller's bytes, so salt_ must be assigned first.
  const platform::CRYPT_DATA_BLOB blob = {static_cast<uint32_t>(length), salt_.data()};
  if (!platform::CryptSetKeyParam(key_, platform::KP_SALT_EX, reinterpret_cast<const uint8_t*>(&blob), 0)) {
    ThrowCryptoError("CryptSetKeyParam(KP_SALT_EX)");
  }
}

GStr CryptKey::WriteKeyText(bool private_key, const char* passphrase) {
  return WriteRsaKeyText(*this, private_key, passphrase);
}
