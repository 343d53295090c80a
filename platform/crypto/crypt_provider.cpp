// The context: acquiring and releasing it, and its random bytes.
#include <openssl/rand.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "platform/base/last_error.h"
#include "platform/crypto/crypt_objects.h"
#include "platform/crypto/crypt_random_source.h"

namespace platform {
namespace {

bool OpenSslRandom(uint8_t* buffer, uint32_t length) {
  // RAND_bytes takes an int count.
  while (length > 0) {
    // A length above INT_MAX is drawn in pieces: 3,000,000,000 bytes become one call for
    // 2,147,483,647 and a second for the remaining 852,516,353.
    const uint32_t piece = length < INT_MAX ? length : INT_MAX;
    if (RAND_bytes(buffer, static_cast<int>(piece)) != 1) return false;
    buffer += piece;
    length -= piece;
  }
  return true;
}

// Null stands for OpenSslRandom. CryptGenRandom makes that choice at each call, so a newly
// installed source takes effect from the next draw.
std::atomic<CryptRandomSource> g_random_source{nullptr};

}  // namespace

CryptRandomSource SetCryptRandomSource(CryptRandomSource source) { return g_random_source.exchange(source); }

bool CryptAcquireContextA(HCRYPTPROV* provider, const char* container, const char* provider_name, uint32_t type,
                          uint32_t flags) {
  if (provider == nullptr) return Fail(kErrorInvalidParameter);
  *provider = 0;
  // The output handle is already 0 here, so a refusal below never leaves the caller holding an old
  // value.
  if (container != nullptr) return Fail(NTE_BAD_KEYSET_PARAM);
  if (provider_name != nullptr && std::strcmp(provider_name, MS_ENHANCED_PROV_A) != 0) return Fail(NTE_KEYSET_NOT_DEF);
  if (type != PROV_RSA_FULL) return Fail(NTE_PROV_TYPE_NOT_DEF);
  // An exact comparison: CRYPT_VERIFYCONTEXT combined with another flag is refused too. The new
  // provider starts with both key slots empty.
  if (flags != CRYPT_VERIFYCONTEXT) return Fail(NTE_BAD_FLAGS);
  *provider = AddProvider(std::make_shared<CryptProviderObject>());
  return true;
}

bool CryptReleaseContext(HCRYPTPROV provider, uint32_t flags) {
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  return RemoveProvider(provider) || Fail(NTE_BAD_UID);
}

bool CryptGenRandom(HCRYPTPROV provider, uint32_t length, uint8_t* buffer) {
  if (!FindProvider(provider)) return Fail(NTE_BAD_UID);
  // A null buffer passes when length is 0; OpenSslRandom then skips its loop and succeeds.
  if (buffer == nullptr && length > 0) return Fail(kErrorInvalidParameter);
  const CryptRandomSource source = g_random_source.load();
  // The source was loaded once, so the null test and the call see the same pointer.
  return (source != nullptr ? source : OpenSslRandom)(buffer, length) || Fail(NTE_FAIL);
}

}  // namespace platform
