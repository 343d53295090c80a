/*
 * Keeps the tables that turn provider, hash and key handles into shared objects, and the helpers
 * with which the Crypt functions report errors and fill buffers. Add stores an object under a
 * fresh handle, Find hands out a shared reference and Remove drops the table's own. The lock
 * covers the tables and the handle counter, not the contents of the objects.
 */
#include "platform/crypto/crypt_objects.h"

#include <openssl/err.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/base/last_error.h"

namespace platform {
namespace {

// One lock serves the three tables, because they draw on the same counter.
std::mutex g_tables_lock;
// One counter for every kind, so no handle of one kind is valid as another.
uintptr_t g_next_handle = 0x1000;

template <class T>
class HandleTable {
 public:
  uintptr_t Add(std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> guard(g_tables_lock);
    // The counter is raised first, so the first handle is 0x1001, and 0 stays free to mean no
    // handle.
    const uintptr_t handle = ++g_next_handle;
    objects_.emplace(handle, std::move(object));
    return handle;
  }
  std::shared_ptr<T> Find(uintptr_t handle) {
    std::lock_guard<std::mutex> guard(g_tables_lock);
    auto found = objects_.find(handle);
    // The returned reference keeps the object alive for the caller even if another thread removes
    // the handle meanwhile.
    return found == objects_.end() ? nullptr : found->second;
  }
  // The object is released outside the lock: freeing a key wipes it.
  bool Remove(uintptr_t handle) {
    std::shared_ptr<T> removed;
    {
      std::lock_guard<std::mutex> guard(g_tables_lock);
      auto found = objects_.find(handle);
      if (found == objects_.end()) return false;
      removed = std::move(found->second);
      objects_.erase(found);
    }
    return true;
  }

 private:
  std::unordered_map<uintptr_t, std::shared_ptr<T>> objects_;
};

HandleTable<CryptProviderObject>& Providers() {
  static auto* table = new HandleTable<CryptProviderObject>;  // never destroyed: handles may outlive static destructors
  return *table;
}
HandleTable<CryptHashObject>& Hashes() {
  static auto* table = new HandleTable<CryptHashObject>;  // never destroyed: handles may outlive static destructors
  return *table;
}
HandleTable<CryptKeyObject>& Keys() {
  static auto* table = new HandleTable<CryptKeyObject>;  // never destroyed: handles may outlive static destructors
  return *table;
}

}  // namespace

HCRYPTPROV AddProvider(std::shared_ptr<CryptProviderObject> provider) { return Providers().Add(std::move(provider)); }
std::shared_ptr<CryptProviderObject> FindProvider(HCRYPTPROV handle) { return Providers().Find(handle); }
bool RemoveProvider(HCRYPTPROV handle) { return Providers().Remove(handle); }

HCRYPTHASH AddHash(std::shared_ptr<CryptHashObject> hash) { return Hashes().Add(std::move(hash)); }
std::shared_ptr<CryptHashObject> FindHash(HCRYPTHASH handle) { return Hashes().Find(handle); }
bool RemoveHash(HCRYPTHASH handle) { return Hashes().Remove(handle); }

HCRYPTKEY AddKey(std::shared_ptr<CryptKeyObject> key) { return Keys().Add(std::move(key)); }
std::shared_ptr<CryptKeyObject> FindKey(HCRYPTKEY handle) { return Keys().Find(handle); }
bool RemoveKey(HCRYPTKEY handle) { return Keys().Remove(handle); }

// Accepts the AT_ slot numbers as well as the CALG_ identifiers; null means neither slot fits. The
// pointer leads into the provider, so the caller must hold the provider while using it.
SharedPKey* SlotOf(CryptProviderObject& provider, uint32_t algorithm_or_slot) {
  switch (algorithm_or_slot) {
    case AT_KEYEXCHANGE:
    case CALG_RSA_KEYX: return &provider.exchange_pair;
    case AT_SIGNATURE:
    case CALG_RSA_SIGN: return &provider.signature_pair;
    default: return nullptr;
  }
}

bool FailOpenSsl(uint32_t code) {
  // OpenSSL queues errors per thread; what the failed call left there could otherwise be taken for
  // the error of a later one.
  ERR_clear_error();
  return Fail(code);
}

// Returns false so that a caller can record the error and leave in one statement.
bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

bool CopyOut(const uint8_t* bytes, uint32_t size, uint8_t* data, uint32_t* length) {
  if (length == nullptr) return Fail(kErrorInvalidParameter);
  // Read before length is overwritten with the size needed. With 20 bytes to give and room for 16,
  // length becomes 20, nothing is copied and the error is kErrorMoreData.
  const uint32_t room = *length;
  *length = size;
  if (data == nullptr) return true;
  if (room < size) return Fail(kErrorMoreData);
  // An empty value may come with a null pointer, which memcpy must not be given.
  if (size > 0) std::memcpy(data, bytes, size);
  return true;
}

}  // namespace platform
