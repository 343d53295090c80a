/*
 * Zeroes secret memory and keeps secret bytes in a heap buffer that is wiped before it is let go;
 * replacing, resizing and move assignment all pass through Clear for that.
 */
#include "platform/crypto/secure_wipe.h"

#include <openssl/crypto.h>

#include <cstring>

namespace platform {

void SecureWipe(void* bytes, size_t length) noexcept {
  if (bytes != nullptr && length > 0) OPENSSL_cleanse(bytes, length);
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    Clear();
    bytes_ = std::move(other.bytes_);
    length_ = other.length_;
    // The moved-from pointer is null, so its length must drop to 0 with it.
    other.length_ = 0;
  }
  return *this;
}

void SecretBytes::Assign(const uint8_t* bytes, size_t length) {
  Resize(length);
  if (length > 0) std::memcpy(bytes_.get(), bytes, length);
}

void SecretBytes::Resize(size_t length) {
  Clear();
  if (length == 0) return;
  bytes_ = std::make_unique<uint8_t[]>(length);
  length_ = length;
}

void SecretBytes::Clear() noexcept {
  // The wipe needs the old pointer and length, so it comes before both are reset.
  SecureWipe(bytes_.get(), length_);
  bytes_.reset();
  length_ = 0;
}

}  // namespace platform
