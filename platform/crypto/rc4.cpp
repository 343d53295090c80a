/*
 * Shuffles a 256-byte state by the key, then steps through it to produce the key stream.
 * Successive Apply calls continue that stream, so decrypting needs a new object with the same key.
 */
#include "platform/crypto/rc4.h"

#include <utility>

#include "platform/crypto/secure_wipe.h"

namespace platform {

Rc4::Rc4(const uint8_t* key, size_t length) noexcept {
  for (int n = 0; n < 256; ++n) state_[n] = static_cast<uint8_t>(n);
  uint8_t j = 0;
  for (int n = 0; n < 256; ++n) {
    // Short keys repeat: with 5 bytes, step 7 uses key[2]. A length of 0 would make the remainder
    // undefined.
    j = static_cast<uint8_t>(j + state_[n] + key[n % length]);
    std::swap(state_[n], state_[j]);
  }
}

Rc4::~Rc4() {
  SecureWipe(state_, sizeof state_);
  i_ = j_ = 0;
}

void Rc4::Apply(uint8_t* bytes, size_t length) noexcept {
  for (size_t n = 0; n < length; ++n) {
    i_ = static_cast<uint8_t>(i_ + 1);
    j_ = static_cast<uint8_t>(j_ + state_[i_]);
    std::swap(state_[i_], state_[j_]);
    bytes[n] ^= state_[static_cast<uint8_t>(state_[i_] + state_[j_])];
  }
}

}  // namespace platform
