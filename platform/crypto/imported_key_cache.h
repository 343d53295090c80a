// ImportedKeyCache: RSA keys imported from key texts, kept for reuse.
//
// Importing a key text (decoding, decrypting with the pass phrase, checking
// the key's numbers, and OpenSSL's set-up on the key's first use) costs more
// than a signature with it, and applications sign with the same few keys all
// day. A key imported once is handed out again as a new handle.
//
// Invariant: an entry is found only by the SHA-256 of exactly the key text
// and the pass phrase it was imported with. A wrong pass phrase or a changed
// text never reaches a kept key: it is imported, and checked, afresh. At most
// kCapacity entries; the least recently used goes first.
//
// Only OpenSSL's key objects are kept, in this process's memory; the key
// text, the pass phrase and their digest are never written or logged (the
// digest is kept only to find the entry). Thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string_view>

#include "platform/crypto/openssl_handles.h"
#include "platform/crypto/wincrypt.h"

namespace platform {

class ImportedKeyCache {
 public:
  static constexpr size_t kCapacity = 16;

  // A new key handle of `provider` for the key imported from `text` with
  // `passphrase` (null: none), placed in the provider's key slot as
  // CryptImportKey places a private key; 0 when no such key is kept.
  HCRYPTKEY Find(HCRYPTPROV provider, std::string_view text, const char* passphrase);
  // Keeps the RSA key of `key`, just imported from `text` with `passphrase`.
  void Keep(std::string_view text, const char* passphrase, HCRYPTKEY key);
  // Drops every kept key.
  void Clear();
  size_t Size();

 private:
  using Digest = std::array<uint8_t, 32>;
  struct Entry {
    Digest digest;
    SharedPKey rsa;
    ALG_ID algorithm = 0;
    bool exportable = false;
    bool has_private = false;
  };

  static Digest DigestOf(std::string_view text, const char* passphrase);

  std::mutex lock_;
  std::list<Entry> entries_;  // the most recently used first
};

// The process's cache.
ImportedKeyCache& ImportedKeys();

}  // namespace platform
