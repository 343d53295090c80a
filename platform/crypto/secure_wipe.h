// Wiping secrets before their memory goes back to the allocator, so private
// keys, derived keys and cipher tables do not linger in freed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// Zeroes `length` bytes in a way the compiler cannot drop.
void SecureWipe(void* bytes, size_t length) noexcept;

// Bytes of a secret: wiped when replaced or destroyed. Move-only.
class SecretBytes {
 public:
  SecretBytes() = default;
  SecretBytes(const uint8_t* bytes, size_t length) { Assign(bytes, length); }
  ~SecretBytes() { Clear(); }
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)), length_(other.length_) {
    other.length_ = 0;
  }
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  void Assign(const uint8_t* bytes, size_t length);
  // `length` zero bytes.
  void Resize(size_t length);
  void Clear() noexcept;

  uint8_t* data() noexcept { return bytes_.get(); }
  const uint8_t* data() const noexcept { return bytes_.get(); }
  size_t size() const noexcept { return length_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t length_ = 0;
};

}  // namespace platform
