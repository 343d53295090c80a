// RC4, for the 40-bit keys of the provider's key derivation that old key
// text blocks were protected with. Our own few lines: OpenSSL 3 keeps RC4 in
// its legacy provider. The state is wiped on destruction.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class Rc4 {
 public:
  // `length` is 1..256 bytes.
  Rc4(const uint8_t* key, size_t length) noexcept;
  ~Rc4();
  Rc4(const Rc4&) = delete;
  Rc4& operator=(const Rc4&) = delete;

  // XORs the key stream into `length` bytes, in place.
  void Apply(uint8_t* bytes, size_t length) noexcept;

 private:
  uint8_t state_[256];
  uint8_t i_ = 0;
  uint8_t j_ = 0;
};

}  // namespace platform
