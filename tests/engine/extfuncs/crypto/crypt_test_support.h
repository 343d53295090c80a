// What the tests of the CryptoAPI objects share: a random source that counts
// (to fix salts) or fails, and the checked-in test keys imported as
// exportable keys of a context.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "engine/extfuncs/crypto/crypt_context.h"
#include "engine/extfuncs/crypto/crypt_key.h"
#include "platform/crypto/crypt_random_source.h"
#include "tests/engine/extfuncs/crypto/vector_file.h"

// CryptGenRandom gives next_random_byte, next_random_byte + 1, ... while a
// ScopedCryptRandom(CountingRandom) lives.
inline std::atomic<uint8_t> next_random_byte{0};
inline bool CountingRandom(uint8_t* buffer, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) buffer[i] = next_random_byte++;
  return true;
}
inline bool FailingRandom(uint8_t*, uint32_t) { return false; }

class ScopedCryptRandom {
 public:
  explicit ScopedCryptRandom(platform::CryptRandomSource source, uint8_t first = 0)
      : previous_(platform::SetCryptRandomSource(source)) {
    next_random_byte = first;
  }
  ~ScopedCryptRandom() { platform::SetCryptRandomSource(previous_); }
  ScopedCryptRandom(const ScopedCryptRandom&) = delete;
  ScopedCryptRandom& operator=(const ScopedCryptRandom&) = delete;

 private:
  platform::CryptRandomSource previous_;
};

// A checked-in blob ("key1024_private.msblob", ...) as a key of `context`,
// exportable unless said otherwise (imports of key text blocks never are).
inline refptr<CryptKey> ImportTestBlob(CryptContext& context, const std::string& file, bool exportable = true) {
  const std::string blob = ReadVectorFile(file);
  platform::HCRYPTKEY key = 0;
  EXPECT_TRUE(platform::CryptImportKey(context.Handle(), reinterpret_cast<const uint8_t*>(blob.data()),
                                       static_cast<uint32_t>(blob.size()), 0,
                                       exportable ? platform::CRYPT_EXPORTABLE : 0, &key))
      << file;
  return new CryptKey(&context, key);
}

inline std::string Bytes(const uint8_t* bytes, int length) {
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

// A key's salt and raw bytes.
inline std::string SaltOf(CryptKey& key) {
  int length = 0;
  const uint8_t* salt = key.GetSalt(length);
  return Bytes(salt, length);
}
inline std::string RawOf(const CryptKey& key) {
  int length = 0;
  const uint8_t* raw = key.GetRawKey(length);
  return Bytes(raw, length);
}

// The blob of `key` as bytes.
inline std::string ExportBytes(CryptKey& key, uint32_t blob_type, CryptKey* protecting = nullptr) {
  int length = 0;
  const uint8_t* blob = key.Export(blob_type, length, protecting);
  return Bytes(blob, length);
}
