// Keys imported from key texts are kept for reuse, but a kept key answers
// only the exact text and pass phrase it was imported with; the cache is
// bounded, the least recently used key going first; threads share it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/extfuncs/crypto/crypt_context.h"
#include "engine/extfuncs/crypto/crypt_hash.h"
#include "engine/extfuncs/crypto/crypt_key.h"
#include "platform/crypto/imported_key_cache.h"
#include "platform/crypto/wincrypt.h"
#include "tests/engine/extfuncs/crypto/crypt_test_support.h"
#include "tests/fakes/raised_error.h"

namespace {

constexpr char kRight[] = "right phrase";

class ImportedKeys : public ::testing::Test {
 protected:
  ImportedKeys() { platform::ImportedKeys().Clear(); }
  ~ImportedKeys() override { platform::ImportedKeys().Clear(); }

  // Whose key a text gives: its public blob, or "(no key)".
  static std::string Owner(CryptContext& context, const std::string& text, const char* passphrase) {
    const refptr<CryptKey> key = context.ImportKeyText(text.c_str(), passphrase, false);
    return key ? ExportBytes(*key, platform::PUBLICKEYBLOB) : std::string("(no key)");
  }
  // Whether the key `text` gives, in a context of its own, signs so that
  // the public key `owner` (a public blob) verifies the signature.
  static bool SignsAs(const std::string& text, const std::string& owner) {
    const refptr<CryptContext> context = new CryptContext;
    const refptr<CryptKey> key = context->ImportKeyText(text.c_str(), kRight, false);
    platform::HCRYPTKEY verifier = 0;
    if (!key || !platform::CryptImportKey(context->Handle(), reinterpret_cast<const uint8_t*>(owner.data()),
                                          static_cast<uint32_t>(owner.size()), 0, 0, &verifier)) {
      return false;
    }
    const refptr<CryptKey> verifying = new CryptKey(context.get(), verifier);
    // The provider signs a value set on a CALG_SSL3_SHAMD5 hash (36 bytes).
    const refptr<CryptHash> hash = new CryptHash(context.get(), platform::CALG_SSL3_SHAMD5);
    const uint8_t value[36] = {'d', 'a', 't', 'a'};
    if (!platform::CryptSetHashParam(hash->Handle(), platform::HP_HASHVAL, value, 0)) return false;
    uint8_t signature[256];
    uint32_t length = sizeof signature;
    return platform::CryptSignHashA(hash->Handle(), platform::AT_KEYEXCHANGE, nullptr, 0, signature, &length) &&
           platform::CryptVerifySignatureA(hash->Handle(), signature, length, verifier, nullptr, 0);
  }

  refptr<CryptContext> context_ = new CryptContext;
  refptr<CryptKey> first_ = ImportTestBlob(*context_, "key1024_private.msblob");
  refptr<CryptKey> second_ = context_->GenKey(1024, platform::AT_KEYEXCHANGE);
  const std::string first_text_ = first_->WriteKeyText(true, kRight).str();
  const std::string second_text_ = second_->WriteKeyText(true, kRight).str();
  const std::string first_public_ = ExportBytes(*first_, platform::PUBLICKEYBLOB);
  const std::string second_public_ = ExportBytes(*second_, platform::PUBLICKEYBLOB);
};

TEST_F(ImportedKeys, AKeptKeyAnswersOnlyItsOwnTextAndPassPhrase) {
  EXPECT_EQ(Owner(*context_, first_text_, kRight), first_public_);
  EXPECT_EQ(platform::ImportedKeys().Size(), 1u);
  EXPECT_EQ(Owner(*context_, first_text_, kRight), first_public_);

  // A wrong pass phrase after the right one is still refused.
  EXPECT_EQ(Owner(*context_, first_text_, "wrong"), "(no key)");
  EXPECT_EQ(Owner(*context_, first_text_, nullptr), "(no key)");
  const std::unique_ptr<GFatalExc> raised =
      CatchRaised([&] { context_->ImportKeyText(first_text_.c_str(), "wrong", true); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode().str(), "W025");

  // Another text is imported afresh: another key, or none when damaged.
  EXPECT_EQ(Owner(*context_, second_text_, kRight), second_public_);
  std::string damaged = first_text_;
  const size_t body = damaged.find('\n', damaged.find("_enigma")) + 1;
  damaged[body + 4] = damaged[body + 4] == 'A' ? 'B' : 'A';
  EXPECT_NE(Owner(*context_, damaged, kRight), first_public_);
  EXPECT_EQ(platform::ImportedKeys().Size(), 2u);
}

TEST_F(ImportedKeys, AKeptPrivateKeySignsFromAFreshContext) {
  ASSERT_TRUE(SignsAs(first_text_, first_public_));
  EXPECT_TRUE(SignsAs(first_text_, first_public_)) << "the kept key, in the new context's slot";
  EXPECT_FALSE(SignsAs(first_text_, second_public_));
}

TEST_F(ImportedKeys, TheLeastRecentlyUsedKeyGoesFirst) {
  platform::ImportedKeyCache& kept = platform::ImportedKeys();
  auto text = [](size_t i) { return "text " + std::to_string(i); };
  auto found = [&](size_t i) {
    const platform::HCRYPTKEY key = kept.Find(context_->Handle(), text(i), kRight);
    if (key != 0) platform::CryptDestroyKey(key);
    return key != 0;
  };
  for (size_t i = 0; i < platform::ImportedKeyCache::kCapacity; ++i) kept.Keep(text(i), kRight, first_->Handle());
  ASSERT_TRUE(found(0));  // now the most recently used
  kept.Keep(text(platform::ImportedKeyCache::kCapacity), kRight, first_->Handle());
  EXPECT_EQ(kept.Size(), platform::ImportedKeyCache::kCapacity);
  EXPECT_TRUE(found(0));
  EXPECT_FALSE(found(1));
  EXPECT_TRUE(found(2));
  EXPECT_TRUE(found(platform::ImportedKeyCache::kCapacity));
  kept.Clear();
  EXPECT_FALSE(found(0));
}

// Threads import and sign with two keys, each in contexts of their own,
// while wrong pass phrases are refused and the cache is emptied now and
// then.
TEST_F(ImportedKeys, ThreadsShareKeptKeysSafely) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const refptr<CryptContext> context = new CryptContext;
      for (int i = 0; i < 20; ++i) {
        const bool first = (i + t) % 2 == 0;
        if (!SignsAs(first ? first_text_ : second_text_, first ? first_public_ : second_public_)) ++failures;
        if (Owner(*context, first ? first_text_ : second_text_, "wrong") != "(no key)") ++failures;
        if (t == 0 && i % 5 == 4) platform::ImportedKeys().Clear();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
