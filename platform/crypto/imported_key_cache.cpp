/*
 * Keeps already parsed RSA keys in a short list ordered by last use and turns a match into a fresh
 * key handle. Keep copies the key reference and its attributes out of an existing handle; Find
 * wraps the same shared EVP_PKEY in a new key object tied to the caller's provider. Both compute
 * the digest before taking the lock, which guards only the list, so hashing and handle table calls
 * run outside it.
 */
#include "platform/crypto/imported_key_cache.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

#include "platform/crypto/crypt_objects.h"

namespace platform {

ImportedKeyCache::Digest ImportedKeyCache::DigestOf(std::string_view text, const char* passphrase) {
  // The text holds no NUL, so the separator ends it unambiguously; the next
  // byte tells "no pass phrase" from an empty one.
  const uint8_t separator[2] = {0, static_cast<uint8_t>(passphrase != nullptr)};
  // Text "AB" with phrase "C" is hashed as 41 42 00 01 43, and without a phrase as 41 42 00 00.
  const std::string_view phrase = passphrase ? passphrase : "";
  Digest digest{};
  const DigestContextPtr context(EVP_MD_CTX_new());
  unsigned int length = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
      EVP_DigestUpdate(context.get(), separator, sizeof separator) != 1 ||
      EVP_DigestUpdate(context.get(), phrase.data(), phrase.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    // Without a digest nothing can be matched: an all-zero digest is never kept.
    return Digest{};
  }
  return digest;
}

HCRYPTKEY ImportedKeyCache::Find(HCRYPTPROV provider, std::string_view text, const char* passphrase) {
  const Digest digest = DigestOf(text, passphrase);
  if (digest == Digest{}) return 0;
  std::shared_ptr<CryptProviderObject> context = FindProvider(provider);
  if (!context) return 0;
  Entry kept;
  {
    // The lock covers only the search and the copy. The copied entry holds its own reference to
    // the key, so an eviction by another thread cannot free it while the handle is being built.
    std::lock_guard<std::mutex> guard(lock_);
    auto found = entries_.begin();
    while (found != entries_.end() && CRYPTO_memcmp(found->digest.data(), digest.data(), digest.size()) != 0) ++found;
    if (found == entries_.end()) return 0;
    // Splicing relinks the node without copying it, and the iterator stays valid for the read that
    // follows.
    entries_.splice(entries_.begin(), entries_, found);
    kept = *found;
  }
  auto object = std::make_shared<CryptKeyObject>();
  object->provider = context;
  object->algorithm = kept.algorithm;
  object->exportable = kept.exportable;
  object->rsa = kept.rsa;
  object->has_private = kept.has_private;
  // A private key replaces whatever the provider's slot held; a public key leaves the slot alone.
  // SlotOf returns null for a non-RSA algorithm, so this relies on Keep storing only objects with
  // an RSA key.
  if (object->has_private) *SlotOf(*context, object->algorithm) = object->rsa;
  return AddKey(std::move(object));
}

void ImportedKeyCache::Keep(std::string_view text, const char* passphrase, HCRYPTKEY key) {
  const std::shared_ptr<CryptKeyObject> object = FindKey(key);
  if (!object || !object->rsa) return;
  Entry entry;
  entry.digest = DigestOf(text, passphrase);
  if (entry.digest == Digest{}) return;
  entry.rsa = object->rsa;
  entry.algorithm = object->algorithm;
  entry.exportable = object->exportable;
  entry.has_private = object->has_private;
  std::lock_guard<std::mutex> guard(lock_);
  // Two threads can both miss on the same text and both import it; dropping the earlier entry
  // leaves one per digest, and the new one goes to the front.
  for (auto kept = entries_.begin(); kept != entries_.end(); ++kept) {
    if (kept->digest == entry.digest) {
      entries_.erase(kept);
      break;
    }
  }
  entries_.push_front(std::move(entry));
  // Each call adds at most one entry, so removing one from the back is enough to return from 17 to
  // 16.
  if (entries_.size() > kCapacity) entries_.pop_back();
}

void ImportedKeyCache::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
}

size_t ImportedKeyCache::Size() {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

ImportedKeyCache& ImportedKeys() {
  static ImportedKeyCache* cache = new ImportedKeyCache();  // never destroyed: used until the process ends
  return *cache;
}

}  // namespace platform
