// Key material is wiped before its memory is freed: raw keys, derived keys
// and export buffers (which hold private key blobs). This program replaces
// the array forms of operator new and delete, so every byte buffer the keys
// free passes an inspection for a secret the test is watching for.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/extfuncs/crypto/crypt_context.h"
#include "engine/extfuncs/crypto/crypt_key.h"
#include "platform/crypto/wincrypt.h"
#include "tests/engine/extfuncs/crypto/crypt_test_support.h"

namespace {

char g_secret[64];
std::atomic<size_t> g_secret_length{0};
std::atomic<int> g_found{0};

void Inspect(void* block) {
  const size_t length = g_secret_length.load();
  if (block == nullptr || length == 0) return;
  if (memmem(block, malloc_usable_size(block), g_secret, length) != nullptr) ++g_found;
}

}  // namespace

void* operator new[](std::size_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void operator delete[](void* block) noexcept {
  Inspect(block);
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  Inspect(block);
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  Inspect(block);
  std::free(block);
}

namespace {

class CryptObjectsWipe : public ::testing::Test {
 protected:
  // From now on, freed arrays holding these bytes are counted.
  void Watch(const std::string& secret) {
    ASSERT_LE(secret.size(), sizeof g_secret);
    std::memcpy(g_secret, secret.data(), secret.size());
    g_found = 0;
    g_secret_length = secret.size();
  }
  int Found() {
    g_secret_length = 0;
    return g_found.load();
  }

  refptr<CryptContext> context_ = new CryptContext;
};

// The inspection itself: an array freed unwiped is found.
TEST_F(CryptObjectsWipe, AnUnwipedArrayIsFound) {
  Watch("the secret bytes of a control run");
  auto* copy = new char[64];
  std::memcpy(copy, g_secret, 33);
  delete[] copy;
  EXPECT_EQ(Found(), 1);
}

TEST_F(CryptObjectsWipe, RawAndDerivedKeysLeaveNoTrace) {
  const std::string raw = "thirty-two bytes of a raw key...";
  Watch(raw);
  refptr<CryptKey> key = new CryptKey(context_, raw.data(), static_cast<int>(raw.size()));
  key = nullptr;
  EXPECT_EQ(Found(), 0);

  refptr<CryptKey> derived = context_->DeriveRawKey("pass phrase", nullptr, 0);
  Watch(RawOf(*derived));
  derived = nullptr;
  EXPECT_EQ(Found(), 0);
}

TEST_F(CryptObjectsWipe, ExportBuffersLeaveNoPrivateKeyBehind) {
  refptr<CryptKey> key = ImportTestBlob(*context_, "key1024_private.msblob");
  refptr<CryptKey> protecting = context_->DeriveRawKey("pass phrase", nullptr, 0);
  // 48 bytes of the private exponent, the end of the blob.
  Watch(ReadVectorFile("key1024_private.msblob").substr(596 - 48, 48));
  ExportBytes(*key, platform::PRIVATEKEYBLOB);
  ExportBytes(*key, platform::PRIVATEKEYBLOB, protecting);
  key->WriteKeyText(true, nullptr);
  key = nullptr;
  EXPECT_EQ(Found(), 0);
}

}  // namespace
