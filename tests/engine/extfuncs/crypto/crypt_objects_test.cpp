// CryptContext, CryptHash and CryptKey over the CryptoAPI layer: derivations
// against the golden vectors, exports and their buffer, and the W020 error of
// every failed call.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/extfuncs/crypto/blowfish.h"
#include "engine/extfuncs/crypto/crypt_context.h"
#include "engine/extfuncs/crypto/crypt_hash.h"
#include "engine/extfuncs/crypto/crypt_key.h"
#include "engine/extfuncs/crypto/sha256.h"
#include "platform/crypto/wincrypt.h"
#include "tests/engine/extfuncs/crypto/crypt_test_support.h"
#include "tests/engine/extfuncs/crypto/vector_file.h"
#include "tests/fakes/hex_text.h"
#include "tests/fakes/raised_error.h"

namespace {

class CryptObjects : public ::testing::Test {
 protected:
  // Each test gets a fresh context. Hashes and keys made from it hold references of their own,
  // which the last test counts.
  refptr<CryptContext> context_ = new CryptContext;
};

TEST_F(CryptObjects, HashesGiveLowerCaseHex) {
  refptr<CryptHash> sha1 = new CryptHash(context_, platform::CALG_SHA1);
  sha1->HashData("abc", 3);
  EXPECT_EQ(sha1->Size(), 20);
  EXPECT_EQ(sha1->HexValue().str(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  refptr<CryptHash> md5 = new CryptHash(context_, platform::CALG_MD5);
  // No data was added, so this is the MD5 of empty input.
  EXPECT_EQ(md5->HexValue().str(), "d41d8cd98f00b204e9800998ecf8427e");
  // 36 bytes are an MD5 of 16 and a SHA-1 of 20 side by side.
  EXPECT_EQ(refptr<CryptHash>(new CryptHash(context_, platform::CALG_SSL3_SHAMD5))->Size(), 36);
}

TEST_F(CryptObjects, RawKeysAreTheSha256OfSaltAndPassPhrase) {
  for (const VectorRecord& row : ReadVectors("derive.vec", "raw")) {
    SCOPED_TRACE(row.Shown());
    const std::string passphrase = row.Bytes("passphrase"), salt = row.Bytes("salt");
    // The pass phrase goes in as a C string without a length, so a vector's phrase must not
    // contain a zero byte; the salt has a length and may.
    refptr<CryptKey> key = context_->DeriveRawKey(passphrase.c_str(), reinterpret_cast<const uint8_t*>(salt.data()),
                                                  static_cast<int>(salt.size()));
    EXPECT_TRUE(key->IsRaw());
    EXPECT_EQ(HexOf(RawOf(*key)), row.Text("key"));
    EXPECT_EQ(SaltOf(*key), salt);
  }
}

TEST_F(CryptObjects, WithoutASaltEachDerivationDrawsItsOwn) {
  refptr<CryptKey> first = context_->DeriveRawKey("secret", nullptr, 0);
  refptr<CryptKey> second = context_->DeriveRawKey("secret", nullptr, 0);
  const std::string salt = SaltOf(*first);
  EXPECT_EQ(salt.size(), 32u);
  EXPECT_NE(salt, SaltOf(*second));
  EXPECT_NE(RawOf(*first), RawOf(*second));
  // The derivation done by hand: salt first, then the pass phrase without its terminator. The salt
  // drawn has to be readable from the key, or the key could not be derived again.
  Sha256 digest;
  digest.Update(salt.data(), 32);
  digest.Update("secret", 6);
  EXPECT_EQ(Bytes(digest.Digest(), 32), RawOf(*first));

  refptr<CryptKey> rc4 = context_->DeriveKey("secret", nullptr, 0);
  EXPECT_FALSE(rc4->IsRaw());
  EXPECT_EQ(SaltOf(*rc4).size(), static_cast<size_t>(CryptContext::kRc4SaltLength));
}

// The provider's own salt of a derived key: the SHA-1 bytes that the 40-bit
// key leaves; a longer salt set on the handle comes back through a second,
// larger read.
TEST_F(CryptObjects, TheProvidersSaltIsReadOnceAndKept) {
  const std::string sha1 = "\xe5\xe9\xfa\x1b\xa3\x1e\xcd\x1a\xe8\x4f\x75\xca\xaa\x47\x4f\x3a\x66\x3f\x05\xf4";  // "secret"
  refptr<CryptHash> hash = new CryptHash(context_, platform::CALG_SHA1);
  hash->HashData("secret", 6);
  platform::HCRYPTKEY handle = 0;
  // The upper half of the flags is the key length in bits: 0x28 is 40, so the key takes the first
  // 5 bytes of the hash.
  ASSERT_TRUE(platform::CryptDeriveKey(context_->Handle(), platform::CALG_RC4, hash->Handle(), 0x280010, &handle));
  refptr<CryptKey> key = new CryptKey(context_, handle);
  // Bytes 5 to 15 of the hash: 5 of key and 11 of salt make 16, and the last 4 of the 20 go
  // unused.
  EXPECT_EQ(HexOf(SaltOf(*key)), HexOf(sha1.substr(5, 11)));

  const std::string long_salt(20, 'S');
  const platform::CRYPT_DATA_BLOB blob = {20, reinterpret_cast<const uint8_t*>(long_salt.data())};
  // A second key from the same hash, because the first one has already read its salt and keeps it.
  // The 20 bytes set on this one exceed the 11 of the default.
  ASSERT_TRUE(platform::CryptDeriveKey(context_->Handle(), platform::CALG_RC4, hash->Handle(), 0x280010, &handle));
  ASSERT_TRUE(platform::CryptSetKeyParam(handle, platform::KP_SALT_EX, reinterpret_cast<const uint8_t*>(&blob), 0));
  refptr<CryptKey> salted = new CryptKey(context_, handle);
  EXPECT_EQ(SaltOf(*salted), long_salt);
}

// A private export protected by a fresh raw key, decrypted again: the blob
// and its zero fill. `buffer` receives where the export lay.
std::string DecryptedExport(CryptContext& context, CryptKey& key, int& length, const uint8_t*& buffer) {
  // The salt is drawn anew, so the encrypted bytes differ on every run and only the decrypted blob
  // can be compared.
  refptr<CryptKey> protecting = context.DeriveRawKey("pass", nullptr, 0);
  buffer = key.Export(platform::PRIVATEKEYBLOB, length, protecting);
  // `length` is that of the plain blob, while the buffer holds whole blocks: 596 means 600 bytes
  // to copy. The copy also keeps the bytes from being overwritten by the key's next export.
  std::string bytes = Bytes(buffer, Blowfish::PaddedLength(length));
  Blowfish reader;
  reader.SetKey(RawOf(*protecting).data(), 32);
  // Given 596, Decrypt still has to undo the whole last block; otherwise the tail would stay
  // encrypted and the callers' check for four zero bytes would fail.
  reader.Decrypt(bytes.data(), bytes.data(), length);
  return bytes;
}

TEST_F(CryptObjects, AProtectedExportIsTheBlowfishOfTheBlobInWholeBlocks) {
  refptr<CryptKey> key = ImportTestBlob(*context_, "key1024_private.msblob");
  const std::string blob = ReadVectorFile("key1024_private.msblob");
  int length = 0;
  const uint8_t* buffer = nullptr;
  EXPECT_EQ(HexOf(DecryptedExport(*context_, *key, length, buffer)), HexOf(blob + std::string(4, '\0')));
  EXPECT_EQ(length, 596);

  // The buffer is the key's, reused; a plain export gives the plain blob.
  EXPECT_EQ(key->Export(platform::PRIVATEKEYBLOB, length, nullptr), buffer);
  // Read through the old pointer: the plain export has replaced the encrypted bytes there, so a
  // caller must copy an export before asking for the next.
  EXPECT_EQ(Bytes(buffer, length), blob);
  EXPECT_EQ(ExportBytes(*key, platform::PRIVATEKEYBLOB), blob);
}

// A private blob of 3608 bits (2052 bytes) outgrows the first buffer: it
// is made again, rounded up to whole blocks, and the export repeated.
TEST_F(CryptObjects, ABlobLongerThanTheFirstBufferGrowsIt) {
  refptr<CryptKey> key = context_->GenKey(3608, platform::AT_KEYEXCHANGE);
  const std::string blob = ExportBytes(*key, platform::PRIVATEKEYBLOB);
  // 20 bytes of headers, 451 each for the modulus and the private exponent, and five half-size
  // numbers of 226. Since 2052 is no multiple of 8, the protected export needs 2056, four more
  // than the plain one.
  EXPECT_EQ(blob.size(), 2052u);
  int length = 0;
  const uint8_t* buffer = nullptr;
  EXPECT_EQ(HexOf(DecryptedExport(*context_, *key, length, buffer)), HexOf(blob + std::string(4, '\0')));
  EXPECT_EQ(length, 2052);
}

// When nothing was raised, `raised` is null and both strings stay empty, so test `raised` before
// the rest.
struct RaisedCryptoError {
  std::string func, error;
  std::unique_ptr<GFatalExc> raised;
};

template <class Action>
RaisedCryptoError CatchCryptoError(Action&& action) {
  RaisedCryptoError result;
  result.raised = CatchRaised(action);
  if (result.raised) {
    result.func = RaisedAttr(*result.raised, "func");
    result.error = RaisedAttr(*result.raised, "error");
  }
  return result;
}

TEST_F(CryptObjects, EveryFailedCallIsW020NamingTheCallAndItsError) {
  refptr<CryptKey> imported = ImportTestBlob(*context_, "key1024_private.msblob", false);
  refptr<CryptKey> raw = context_->DeriveRawKey("p", nullptr, 0);
  // The lambdas capture by reference and run only in the loop below, while the keys still live.
  // The errors show the code as a signed decimal: 0x80090009 appears as -2146893815.
  const struct {
    const char* name;
    std::function<void()> call;
    const char* func;
    const char* error;
  } rows[] = {
      {"key size", [&] { context_->GenKey(100, platform::AT_KEYEXCHANGE); }, "CryptGenKey",
       "Invalid flags specified. (-2146893815)"},
      {"algorithm", [&] { refptr<CryptHash>(new CryptHash(context_, 0x1234)); }, "CryptCreateHash",
       "Invalid algorithm specified. (-2146893816)"},
      {"imported keys are not exportable", [&] { ExportBytes(*imported, platform::PRIVATEKEYBLOB); },
       "CryptExportKey", "Key not valid for use in specified state. (-2146893813)"},
      {"a raw key has no blob", [&] { ExportBytes(*raw, platform::PUBLICKEYBLOB); }, "CryptExportKey",
       "Bad Key. (-2146893821)"},
      {"no salt on a key of bytes", [&] { SaltOf(*refptr<CryptKey>(new CryptKey(context_, "0123", 4))); },
       "CryptGetKeyParam(KP_SALT)", "Bad Key. (-2146893821)"},
      {"random bytes", [&] {
         // The earlier random source comes back when the lambda is left, by an exception too, so
         // the failure does not leak into the next row.
         ScopedCryptRandom failing(FailingRandom);
         uint8_t bytes[4];
         context_->GenRandom(4, bytes);
       },
       "CryptGenRandom", "An internal error occurred. (-2146893792)"},
      {"a salt for a derived key", [&] {
         ScopedCryptRandom failing(FailingRandom);
         // Without a salt given, one has to be drawn, so the error names the random call and not
         // the derivation.
         context_->DeriveKey("p", nullptr, 0);
       },
       "CryptGenRandom", "An internal error occurred. (-2146893792)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RaisedCryptoError caught = CatchCryptoError(row.call);
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE(caught.raised, nullptr);
    EXPECT_EQ(caught.raised->GetError()->GetCode().str(), "W020");
    EXPECT_EQ(dynamic_cast<GFuncExc*>(caught.raised.get()), nullptr) << "a GFatalExc, not a function's error";
    EXPECT_EQ(caught.func, row.func);
    EXPECT_EQ(caught.error, row.error);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(RaisedAttr(*caught.raised, "location").rfind("crypt_", 0), 0u) << RaisedAttr(*caught.raised, "location");
  }
}

TEST_F(CryptObjects, AFailedConstructorLetsGoOfItsContext) {
  // Counts are compared with this one and not with a fixed number, so references the fixture holds
  // do not matter.
  const int32_t held = context_->RefCount();
  // When a constructor throws, the object's own destructor does not run, so the reference it took
  // must be given back by members already built.
  EXPECT_NE(CatchRaised([&] { refptr<CryptHash>(new CryptHash(context_, 0x1234)); }), nullptr);
  EXPECT_EQ(context_->RefCount(), held);
  {
    refptr<CryptHash> hash = new CryptHash(context_, platform::CALG_SHA1);
    refptr<CryptKey> key = context_->DeriveRawKey("p", nullptr, 0);
    // One reference for the hash and one for the key; both end with the block, and the count must
    // fall back.
    EXPECT_EQ(context_->RefCount(), held + 2);
  }
  EXPECT_EQ(context_->RefCount(), held);
}

}  // namespace
