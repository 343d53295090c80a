// The CryptoAPI layer over OpenSSL: blobs byte for byte as OpenSSL's MSBLOB
// code writes them, ciphertexts and signatures that the openssl program reads
// and wrote, generated keys of every size class, and the provider's errors.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/base/last_error.h"
#include "platform/crypto/rc4.h"
#include "platform/crypto/rsa_blob.h"
#include "platform/crypto/wincrypt.h"
#include "tests/fakes/hex_text.h"
#include "tests/fakes/program_run.h"
#include "tests/fakes/temp_dir.h"

namespace {

using namespace platform;

std::string Vector(const std::string& name) { return ReadFile(std::string(KESTRO_TESTS_DIR) + "/engine/extfuncs/crypto/vectors/" + name); }
std::string VectorPath(const std::string& name) { return std::string(KESTRO_TESTS_DIR) + "/engine/extfuncs/crypto/vectors/" + name; }
// The pointer is valid only while the string lives. A temporary passed to it lasts until the end
// of the full statement, which is long enough for a single call.
const uint8_t* Data(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }
uint8_t* Data(std::string& bytes) { return reinterpret_cast<uint8_t*>(bytes.data()); }
// CryptoAPI stores big numbers with the lowest byte first and OpenSSL with the highest first, so
// ciphertexts and signatures are reversed when they pass between the two.
std::string Reversed(std::string bytes) {
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

// Gives each test a fresh context and wraps the calls that need a size query, a flag word or a
// cast. Keys that are generated or imported as pairs also settle in a slot of the context, and
// signing picks its key from there.
class WinCrypt : public ::testing::Test {
 protected:
  void SetUp() override {
    // CRYPT_VERIFYCONTEXT asks for a context without a stored key container, so no keys persist
    // between tests.
    ASSERT_TRUE(CryptAcquireContextA(&provider_, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  }
  void TearDown() override { EXPECT_TRUE(CryptReleaseContext(provider_, 0)); }

  // With flags left at 0 the imported private key cannot be exported again. A protecting key is
  // needed when the blob was exported under one. On failure the error code is logged and 0 is
  // returned.
  HCRYPTKEY Import(const std::string& blob, uint32_t flags = 0, HCRYPTKEY protecting = 0) {
    HCRYPTKEY key = 0;
    EXPECT_TRUE(CryptImportKey(provider_, Data(blob), static_cast<uint32_t>(blob.size()), protecting, flags, &key))
        << std::hex << GetLastError();
    return key;
  }
  // Asks for the length with a null buffer first and then fills a buffer of that size. The final
  // resize trims the blob to the length that was actually written.
  std::string Export(HCRYPTKEY key, uint32_t type, HCRYPTKEY protecting = 0) {
    uint32_t length = 0;
    EXPECT_TRUE(CryptExportKey(key, protecting, type, 0, nullptr, &length));
    std::string blob(length, '\0');
    EXPECT_TRUE(CryptExportKey(key, protecting, type, 0, Data(blob), &length)) << std::hex << GetLastError();
    blob.resize(length);
    return blob;
  }
  // The key length travels in the upper 16 bits of the flags: 1024 bits become 1024 << 16, or
  // 0x04000000, combined with the export flag.
  HCRYPTKEY Generate(int bits, ALG_ID algorithm = AT_KEYEXCHANGE) {
    HCRYPTKEY key = 0;
    EXPECT_TRUE(CryptGenKey(provider_, algorithm, static_cast<uint32_t>(bits) << 16 | CRYPT_EXPORTABLE, &key));
    return key;
  }
  // The hash that signatures sign: 36 bytes set as its value.
  HCRYPTHASH ShaMd5(const std::string& value) {
    HCRYPTHASH hash = 0;
    // This algorithm takes a finished value of 36 bytes, the size of an MD5 value and a SHA-1
    // value together (16 + 20). It is set directly and no data is hashed.
    EXPECT_TRUE(CryptCreateHash(provider_, CALG_SSL3_SHAMD5, 0, 0, &hash));
    EXPECT_TRUE(CryptSetHashParam(hash, HP_HASHVAL, Data(value), 0));
    return hash;
  }
  // No key is passed: the signature uses the key in the slot named by key_spec, in the context
  // that created the hash. That slot must have been filled by an earlier import or generation.
  std::string Sign(HCRYPTHASH hash, uint32_t key_spec) {
    uint32_t length = 0;
    EXPECT_TRUE(CryptSignHashA(hash, key_spec, nullptr, 0, nullptr, &length));
    std::string signature(length, '\0');
    EXPECT_TRUE(CryptSignHashA(hash, key_spec, nullptr, 0, Data(signature), &length)) << std::hex << GetLastError();
    return signature;
  }

  HCRYPTPROV provider_ = 0;
};

// Encrypts `plain` with `key` in a buffer of the modulus length.
std::string EncryptWith(HCRYPTKEY key, const std::string& plain) {
  uint32_t length = static_cast<uint32_t>(plain.size());
  // With a null buffer the call only replaces the plain length with the length of the ciphertext.
  EXPECT_TRUE(CryptEncrypt(key, 0, true, 0, nullptr, &length, 0));
  std::string buffer = plain;
  buffer.resize(length);
  // The same variable carries the plain length in and the ciphertext length out, while the last
  // argument gives the size of the buffer.
  uint32_t data_length = static_cast<uint32_t>(plain.size());
  EXPECT_TRUE(CryptEncrypt(key, 0, true, 0, Data(buffer), &data_length, length)) << std::hex << GetLastError();
  EXPECT_EQ(data_length, length);
  return buffer;
}

// The cipher is taken by value because decryption overwrites the buffer in place. The length then
// shrinks to that of the plain text.
std::string DecryptWith(HCRYPTKEY key, std::string cipher) {
  uint32_t length = static_cast<uint32_t>(cipher.size());
  EXPECT_TRUE(CryptDecrypt(key, 0, true, 0, Data(cipher), &length)) << std::hex << GetLastError();
  cipher.resize(length);
  return cipher;
}

TEST_F(WinCrypt, BlobsOfPemKeysAreWhatOpenSslWritesAsMsblob) {
  for (const std::string name : {"key1024", "key2048"}) {
    SCOPED_TRACE(name);
    const std::string pem = Vector(name + ".pem");
    // The BIO reads straight from the string's memory without copying it, so the string must stay
    // alive until the key is parsed.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(key, nullptr);
    for (const auto& [type, file] : {std::pair{PUBLICKEYBLOB, "_public.msblob"}, {PRIVATEKEYBLOB, "_private.msblob"}}) {
      SecretBytes blob;
      // This calls the blob writer directly, while the round trip below goes through the context's
      // import and export.
      ASSERT_TRUE(WriteRsaBlob(key, type, CALG_RSA_KEYX, blob));
      EXPECT_EQ(HexOf(std::string(reinterpret_cast<char*>(blob.data()), blob.size())), HexOf(Vector(name + file)));
      // Imported and exported again, byte for byte.
      EXPECT_EQ(HexOf(Export(Import(Vector(name + file), CRYPT_EXPORTABLE), type)), HexOf(Vector(name + file)));
    }
    EVP_PKEY_free(key);
  }
  // A public blob is 20 bytes of headers and the 128-byte modulus, which gives 148. A private blob
  // adds five 64-byte numbers and the 128-byte private exponent: 148 + 320 + 128 = 596.
  EXPECT_EQ(Vector("key1024_public.msblob").size(), 148u);
  EXPECT_EQ(Vector("key1024_private.msblob").size(), 596u);
}

TEST_F(WinCrypt, GeneratedKeysRoundTripAndOpenSslAcceptsThem) {
  TempDir dir;
  // The smallest accepted size and a common one are both tried.
  for (int bits : {384, 1024}) {
    SCOPED_TRACE(bits);
    const HCRYPTKEY pair = Generate(bits);
    const std::string public_blob = Export(pair, PUBLICKEYBLOB), private_blob = Export(pair, PRIVATEKEYBLOB);
    EXPECT_EQ(public_blob.size(), 20u + bits / 8);
    // The term bits / 4 covers the modulus and the private exponent, and the five half-length
    // numbers follow. For 384 bits that is 20 + 96 + 5 * 24 = 236 bytes.
    EXPECT_EQ(private_blob.size(), 20u + bits / 4 + 5 * (bits / 16));
    // The length 12 is given explicitly because the literal contains NULs. The bit count is taken
    // from the int's own memory, which matches the blob on a little-endian machine.
    EXPECT_EQ(HexOf(private_blob.substr(0, 16)), HexOf(std::string("\x07\x02\0\0\0\xa4\0\0RSA2", 12) +
                                                         std::string(reinterpret_cast<const char*>(&bits), 4)));
    // The openssl program recomputes the relations between the key's numbers, so this is an
    // independent judgement of the private blob.
    const ProgramRun check = RunProgram(
        {"openssl", "rsa", "-inform", "MSBLOB", "-in", dir.Write("key.blob", private_blob), "-check", "-noout"}, true);
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("RSA key ok"), std::string::npos) << check.out;

    // A second context proves that the blobs alone carry the key, with nothing shared with the
    // context that generated it.
    HCRYPTPROV other = 0;
    ASSERT_TRUE(CryptAcquireContextA(&other, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    HCRYPTKEY public_key = 0, private_key = 0;
    ASSERT_TRUE(CryptImportKey(other, Data(public_blob), static_cast<uint32_t>(public_blob.size()), 0, 0, &public_key));
    ASSERT_TRUE(CryptImportKey(other, Data(private_blob), static_cast<uint32_t>(private_blob.size()), 0, 0, &private_key));
    // The text has 19 bytes. PKCS #1 padding takes 11, so even the 48-byte modulus of the 384-bit
    // key has room for 37.
    const std::string plain = "the quick brown fox";
    EXPECT_EQ(DecryptWith(private_key, EncryptWith(public_key, plain)), plain);
    EXPECT_EQ(DecryptWith(pair, EncryptWith(public_key, plain)), plain);
    // The imported private key took the exchange slot of the other context.
    const HCRYPTHASH hash = ShaMd5(std::string(36, 'h'));
    HCRYPTHASH other_hash = 0;
    // The hash must belong to the other context, because signing takes its key from the context of
    // the hash.
    ASSERT_TRUE(CryptCreateHash(other, CALG_SSL3_SHAMD5, 0, 0, &other_hash));
    ASSERT_TRUE(CryptSetHashParam(other_hash, HP_HASHVAL, Data(std::string(36, 'h')), 0));
    const std::string signature = Sign(other_hash, AT_KEYEXCHANGE);
    // The check uses the original pair and a hash from the first context, so the signature has to
    // be valid across contexts.
    EXPECT_TRUE(CryptVerifySignatureA(hash, Data(signature), static_cast<uint32_t>(signature.size()), pair, nullptr, 0));
    for (HCRYPTHASH h : {hash, other_hash}) CryptDestroyHash(h);
    for (HCRYPTKEY k : {pair, public_key, private_key}) CryptDestroyKey(k);
    CryptReleaseContext(other, 0);
  }
}

TEST_F(WinCrypt, OurCiphertextReversedDecryptsWithOpenSsl) {
  TempDir dir;
  const HCRYPTKEY key = Import(Vector("key1024_public.msblob"));
  const std::string cipher = EncryptWith(key, "message for openssl");
  // A ciphertext is as long as the modulus: 1024 / 8 = 128 bytes.
  ASSERT_EQ(cipher.size(), 128u);
  const ProgramRun run = RunProgram({"openssl", "pkeyutl", "-decrypt", "-inkey", VectorPath("key1024.pem"), "-pkeyopt",
                                     "rsa_padding_mode:pkcs1", "-in", dir.Write("cipher", Reversed(cipher))});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "message for openssl");
}

TEST_F(WinCrypt, OurSignatureReversedIsOpenSsls) {
  // The handle is not needed: the import is made to place the private key in the exchange slot
  // that signing uses.
  Import(Vector("key1024_private.msblob"));
  const HCRYPTHASH hash = ShaMd5(Vector("value36.bin"));
  const std::string signature = Sign(hash, AT_KEYEXCHANGE);
  // PKCS #1 v1.5 signatures contain no random part, so the same key and value must reproduce the
  // stored signature byte for byte. Ciphertexts are padded randomly, which is why the encryption
  // tests compare decrypted text instead.
  EXPECT_EQ(HexOf(Reversed(signature)), HexOf(Vector("value36_key1024.sig")));

  const HCRYPTKEY public_key = Import(Vector("key1024_public.msblob"));
  EXPECT_TRUE(CryptVerifySignatureA(hash, Data(signature), 128, public_key, nullptr, 0));
  std::string damaged = signature;
  // Flipping a single bit is enough to make the signature invalid.
  damaged[5] ^= 1;
  EXPECT_FALSE(CryptVerifySignatureA(hash, Data(damaged), 128, public_key, nullptr, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_SIGNATURE);
  // Here the signature is intact but the signed value differs, which must fail as well.
  const HCRYPTHASH other = ShaMd5(std::string(36, 'x'));
  EXPECT_FALSE(CryptVerifySignatureA(other, Data(signature), 128, public_key, nullptr, 0));
}

TEST_F(WinCrypt, HashesAndTheirSizes) {
  const struct {
    ALG_ID algorithm;
    uint32_t size;
    const char* abc;
  } rows[] = {{CALG_MD5, 16, "900150983cd24fb0d6963f7d28e17f72"},
              {CALG_SHA1, 20, "a9993e364706816aba3e25717850c26c9cd0d89d"}};
  for (const auto& row : rows) {
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptCreateHash(provider_, row.algorithm, 0, 0, &hash));
    // The message "abc" arrives in two pieces, and the result must equal the digest of the whole.
    ASSERT_TRUE(CryptHashData(hash, Data(std::string("ab")), 2, 0));
    ASSERT_TRUE(CryptHashData(hash, Data(std::string("c")), 1, 0));
    uint8_t size[4];
    uint32_t length = 4;
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, size, &length, 0));
    // The size is returned as a four-byte integer with the low byte first; both sizes fit in that
    // byte.
    EXPECT_EQ(size[0], row.size);
    std::string value(row.size, '\0');
    // A buffer length of 3 is too short on purpose. The failed call stores the needed length in
    // the same variable, and the next call relies on it.
    length = 3;
    EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, Data(value), &length, 0));
    EXPECT_EQ(GetLastError(), kErrorMoreData);
    EXPECT_EQ(length, row.size);
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, Data(value), &length, 0));
    EXPECT_EQ(HexOf(value), row.abc);
    // The value is final.
    EXPECT_FALSE(CryptHashData(hash, Data(std::string("d")), 1, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
    CryptDestroyHash(hash);
  }
}

// The 40-bit RC4 key of a SHA-1 value: its first 5 bytes, then the 11-byte
// salt (the value's next bytes until another is set), as one 16-byte RC4 key.
TEST_F(WinCrypt, Rc4KeysOfTheProviderDerivation) {
  // RC4 itself, against python3-cryptography's ARC4 (derive.vec).
  const std::string sha1_secret = "\xe5\xe9\xfa\x1b\xa3\x1e\xcd\x1a\xe8\x4f\x75\xca\xaa\x47\x4f\x3a\x66\x3f\x05\xf4";
  const std::string salt = "\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa";
  // Five secret bytes and eleven salt bytes make up the 16-byte key.
  const std::string rc4_key = sha1_secret.substr(0, 5) + salt;
  std::string plain(40, '\0');
  // The bytes run 1, 8, 15 and so on, wrapping at 256: the last one is 1 + 7 * 39 = 274, stored as
  // 18.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(1 + 7 * i);
  std::string stream = plain;
  // The cipher works in place, so a copy of the plain bytes is passed.
  Rc4(Data(rc4_key), rc4_key.size()).Apply(Data(stream), stream.size());
  EXPECT_EQ(HexOf(stream), "f6635952113fbaec031e3e6b8261b298b6749e2ca25fbc5c60959e15e5f6838a433da5d2cb256c96");

  HCRYPTHASH hash = 0;
  ASSERT_TRUE(CryptCreateHash(provider_, CALG_SHA1, 0, 0, &hash));
  ASSERT_TRUE(CryptHashData(hash, Data(std::string("secret")), 6, 0));
  HCRYPTKEY key = 0;
  // The upper half of the flags is 0x28, which is 40 bits, or the five bytes of secret key
  // material.
  ASSERT_TRUE(CryptDeriveKey(provider_, CALG_RC4, hash, 0x280010, &key));
  std::string read(16, '\0');
  uint32_t length = 16;
  ASSERT_TRUE(CryptGetKeyParam(key, KP_SALT, Data(read), &length, 0));
  // The comparison also fixes the reported length, since the expected text stands for exactly 11
  // bytes. They directly follow the five key bytes in the hash value.
  EXPECT_EQ(HexOf(read.substr(0, length)), HexOf(sha1_secret.substr(5, 11)));
  const CRYPT_DATA_BLOB blob = {11, Data(salt)};
  // Replacing the salt changes the effective RC4 key to the one built by hand above, which makes
  // the exported bytes predictable.
  ASSERT_TRUE(CryptSetKeyParam(key, KP_SALT_EX, reinterpret_cast<const uint8_t*>(&blob), 0));

  // A private blob exported under it: the bytes after the BLOBHEADER in RC4.
  const HCRYPTKEY pair = Generate(512);
  const std::string clear = Export(pair, PRIVATEKEYBLOB), protected_blob = Export(pair, PRIVATEKEYBLOB, key);
  std::string expected = clear;
  // The first 8 bytes stay readable, and the key stream starts at byte 8 with its first byte. A
  // fresh cipher object is needed because the earlier one has already advanced its stream.
  Rc4(Data(rc4_key), rc4_key.size()).Apply(Data(expected) + 8, expected.size() - 8);
  EXPECT_EQ(HexOf(protected_blob), HexOf(expected));
  // And imported under it again; without it the blob is no key.
  EXPECT_EQ(Export(Import(protected_blob, CRYPT_EXPORTABLE, key), PRIVATEKEYBLOB), clear);
  HCRYPTKEY none = 0;
  // Without the protecting key the encrypted bytes are taken literally and fail the blob's checks.
  EXPECT_FALSE(CryptImportKey(provider_, Data(protected_blob), static_cast<uint32_t>(protected_blob.size()), 0, 0, &none));
  EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
}

TEST_F(WinCrypt, ExportSizesFollowTheProvidersRules) {
  const HCRYPTKEY key = Import(Vector("key1024_private.msblob"));
  uint32_t length = 0;
  ASSERT_TRUE(CryptExportKey(key, 0, PUBLICKEYBLOB, 0, nullptr, &length));
  EXPECT_EQ(length, 148u);
  std::string buffer(100, '\0');
  // The length passed in is the buffer size. A short buffer gives an error, and the needed size
  // comes back in the same variable.
  length = 100;
  EXPECT_FALSE(CryptExportKey(key, 0, PUBLICKEYBLOB, 0, Data(buffer), &length));
  EXPECT_EQ(GetLastError(), kErrorMoreData);
  EXPECT_EQ(length, 148u);
  // An imported key is not exportable: its public half always is.
  EXPECT_EQ(Export(key, PUBLICKEYBLOB), Vector("key1024_public.msblob"));
  length = 1000;
  // The buffer is made larger than the 596-byte blob, so a lack of space cannot be the reason for
  // the refusal.
  buffer.resize(1000);
  EXPECT_FALSE(CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, Data(buffer), &length));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY_STATE);
}

// A garbled blob (a wrong pass phrase) never imports.
TEST_F(WinCrypt, ImportRefusesEveryDamagedBlob) {
  const std::string good = Vector("key1024_private.msblob");
  // Returns a copy of the good blob with one byte replaced, so each row differs from a valid blob
  // in a single place.
  const auto changed = [&](size_t at, char value) {
    std::string blob = good;
    blob[at] = value;
    return blob;
  };
  // After 20 header bytes and the 128-byte modulus come five 64-byte numbers, starting with the
  // primes at 148 and 212. The exponents start at 276 and 340 and the coefficient at 404; the
  // private exponent fills the last 128 bytes. Rows that change these numbers flip a bit of the
  // existing byte, so the new value is certain to differ.
  const struct {
    const char* name;
    std::string blob;
  } rows[] = {
      {"type", changed(0, 8)},
      {"version", changed(1, 3)},
      {"reserved", changed(2, 1)},
      {"algorithm", changed(5, 0x66)},
      {"magic", changed(11, '1')},
      {"bit length", changed(13, 0x08)},
      {"even exponent", changed(16, 0x00)},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"one byte more", good + "x"},
      {"a prime changed", changed(20 + 128 + 3, good[20 + 128 + 3] ^ 0x10)},
      {"the private exponent changed", changed(good.size() - 3, good[good.size() - 3] ^ 0x01)},
      {"exponent1 changed", changed(20 + 128 + 2 * 64 + 5, good[20 + 128 + 2 * 64 + 5] ^ 0x01)},
      {"exponent2 changed", changed(20 + 128 + 3 * 64 + 5, good[20 + 128 + 3 * 64 + 5] ^ 0x01)},
      {"the coefficient changed", changed(20 + 128 + 4 * 64 + 5, good[20 + 128 + 4 * 64 + 5] ^ 0x01)},
      {"a public key of an even modulus", std::string(Vector("key1024_public.msblob")).replace(20, 1, 1, '\x02')},
      {"nothing", ""},
  };
  // In the row with the even modulus, byte 20 is the lowest byte of the modulus, so setting it to
  // 2 makes the whole number even.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HCRYPTKEY key = 0;
    EXPECT_FALSE(CryptImportKey(provider_, Data(row.blob), static_cast<uint32_t>(row.blob.size()), 0, 0, &key));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    // The handle variable must stay 0, so a caller cannot mistake a failed import for a key.
    EXPECT_EQ(key, 0u);
  }
}

TEST_F(WinCrypt, KeysTellTheirAlgorithm) {
  // The first key gets its algorithm from the imported blob, the second from the key kind
  // requested at generation.
  const struct {
    HCRYPTKEY key;
    ALG_ID algorithm;
  } rows[] = {
      {Import(Vector("key1024_private.msblob")), CALG_RSA_KEYX},
      {Generate(512, AT_SIGNATURE), CALG_RSA_SIGN},
  };
  for (const auto& row : rows) {
    uint32_t algorithm = 0, length = sizeof algorithm;
    ASSERT_TRUE(CryptGetKeyParam(row.key, KP_ALGID, reinterpret_cast<uint8_t*>(&algorithm), &length, 0));
    EXPECT_EQ(algorithm, row.algorithm);
    EXPECT_EQ(length, 4u);
  }
}

TEST_F(WinCrypt, TheProvidersErrorsForWhatItRefuses) {
  const HCRYPTKEY private_key = Import(Vector("key1024_private.msblob"));
  const HCRYPTKEY public_key = Import(Vector("key1024_public.msblob"));
  // This pair goes into the signature slot and must refuse encryption and decryption.
  const HCRYPTKEY signature_key = Generate(512, AT_SIGNATURE);
  HCRYPTHASH sha1 = 0;
  ASSERT_TRUE(CryptCreateHash(provider_, CALG_SHA1, 0, 0, &sha1));
  // This hash deliberately never receives its 36-byte value.
  HCRYPTHASH unset = 0;
  ASSERT_TRUE(CryptCreateHash(provider_, CALG_SSL3_SHAMD5, 0, 0, &unset));
  // A second context without any key gives the signing rows two empty slots to run into.
  HCRYPTPROV empty = 0;
  ASSERT_TRUE(CryptAcquireContextA(&empty, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  HCRYPTHASH empty_hash = 0;
  ASSERT_TRUE(CryptCreateHash(empty, CALG_SSL3_SHAMD5, 0, 0, &empty_hash));
  // The value is set so that the missing key is the only reason left for signing to fail.
  ASSERT_TRUE(CryptSetHashParam(empty_hash, HP_HASHVAL, Data(std::string(36, 'v')), 0));
  HCRYPTKEY destroyed = Generate(384);
  // The handle value is kept after the key is gone, to show that a stale handle is recognised.
  ASSERT_TRUE(CryptDestroyKey(destroyed));

  // These variables are shared by the lambdas through references. Rows that pass a length set it
  // themselves first, because an earlier call may have changed it.
  std::string data(128, 'd');
  uint32_t length = 0;
  HCRYPTPROV provider = 0;
  HCRYPTKEY key = 0;
  HCRYPTHASH hash = 0;
  uint8_t bytes[128];
  // The calls are wrapped in lambdas so that each one runs inside the loop, right before its error
  // code is read. The numbers sit just past a limit: 128 bytes minus 11 of padding leaves 117, so
  // 118 is too much; 376 and 16392 are one byte-step outside 384 to 16384; and 1025 is not a
  // multiple of 8.
  const struct {
    const char* name;
    std::function<bool()> call;
    uint32_t error;
  } rows[] = {
      {"another provider", [&] { return CryptAcquireContextA(&provider, nullptr, "Microsoft Base Cryptographic Provider v1.0", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT); }, NTE_KEYSET_NOT_DEF},
      {"another provider type", [&] { return CryptAcquireContextA(&provider, nullptr, nullptr, 24, CRYPT_VERIFYCONTEXT); }, NTE_PROV_TYPE_NOT_DEF},
      {"a key container", [&] { return CryptAcquireContextA(&provider, "keys", nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT); }, NTE_BAD_KEYSET_PARAM},
      {"a stored context", [&] { return CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, 0); }, NTE_BAD_FLAGS},
      {"a hash of another algorithm", [&] { return CryptCreateHash(provider_, CALG_RC4, 0, 0, &hash); }, NTE_BAD_ALGID},
      {"key bits below 384", [&] { return CryptGenKey(provider_, AT_KEYEXCHANGE, 376u << 16, &key); }, NTE_BAD_FLAGS},
      {"key bits above 16384", [&] { return CryptGenKey(provider_, AT_KEYEXCHANGE, 16392u << 16, &key); }, NTE_BAD_FLAGS},
      {"key bits not in bytes", [&] { return CryptGenKey(provider_, AT_KEYEXCHANGE, 1025u << 16, &key); }, NTE_BAD_FLAGS},
      {"a generated RC4 key", [&] { return CryptGenKey(provider_, CALG_RC4, 0, &key); }, NTE_BAD_ALGID},
      {"RC4 from another hash's key length", [&] { return CryptDeriveKey(provider_, CALG_RC4, sha1, 32u << 16, &key); }, NTE_BAD_FLAGS},
      {"too much to encrypt", [&] { length = 118; return CryptEncrypt(public_key, 0, true, 0, nullptr, &length, 0); }, NTE_BAD_LEN},
      {"too much to encrypt in a buffer", [&] { length = 118; return CryptEncrypt(public_key, 0, true, 0, Data(data), &length, 128); }, NTE_BAD_LEN},
      {"encrypting with a signature key", [&] { length = 5; return CryptEncrypt(signature_key, 0, true, 0, nullptr, &length, 0); }, NTE_BAD_KEY},
      {"decrypting with a public key", [&] { length = 128; return CryptDecrypt(public_key, 0, true, 0, Data(data), &length); }, NTE_NO_KEY},
      {"decrypting with a signature key", [&] { length = 64; return CryptDecrypt(signature_key, 0, true, 0, Data(data), &length); }, NTE_BAD_KEY},
      {"a ciphertext of another length", [&] { length = 127; return CryptDecrypt(private_key, 0, true, 0, Data(data), &length); }, NTE_BAD_DATA},
      {"a ciphertext that is no ciphertext", [&] { length = 128; return CryptDecrypt(private_key, 0, true, 0, Data(data), &length); }, NTE_BAD_DATA},
      {"signing with an empty slot", [&] { length = 128; return CryptSignHashA(empty_hash, AT_SIGNATURE, nullptr, 0, bytes, &length); }, NTE_NO_KEY},
      {"signing with no key at all", [&] { length = 128; return CryptSignHashA(empty_hash, AT_KEYEXCHANGE, nullptr, 0, bytes, &length); }, NTE_NO_KEY},
      {"signing a SHA-1 hash", [&] { length = 128; return CryptSignHashA(sha1, AT_KEYEXCHANGE, nullptr, 0, bytes, &length); }, NTE_BAD_ALGID},
      {"signing a hash without its value", [&] { length = 128; return CryptSignHashA(unset, AT_KEYEXCHANGE, nullptr, 0, bytes, &length); }, NTE_BAD_HASH_STATE},
      {"hashing data into SSL3_SHAMD5", [&] { return CryptHashData(unset, bytes, 4, 0); }, NTE_BAD_ALGID},
      {"a salt on an RSA key", [&] { length = 16; return CryptGetKeyParam(private_key, KP_SALT, bytes, &length, 0); }, NTE_BAD_KEY},
      {"a destroyed key", [&] { length = 0; return CryptExportKey(destroyed, 0, PUBLICKEYBLOB, 0, nullptr, &length); }, NTE_BAD_KEY},
      {"a hash handle as a key", [&] { return CryptDestroyKey(sha1); }, NTE_BAD_KEY},
      {"a key handle as a hash", [&] { return CryptDestroyHash(private_key); }, NTE_BAD_HASH},
      {"a key handle as a context", [&] { return CryptGenRandom(private_key, 4, bytes); }, NTE_BAD_UID},
      {"another blob type", [&] { length = 0; return CryptExportKey(private_key, 0, 1, 0, nullptr, &length); }, NTE_BAD_TYPE},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Clearing the code first keeps a value left by an earlier row from passing as the result of
    // this one.
    SetLastError(0);
    EXPECT_FALSE(row.call());
    EXPECT_EQ(GetLastError(), row.error) << std::hex << GetLastError();
  }
  for (HCRYPTHASH h : {sha1, unset, empty_hash}) CryptDestroyHash(h);
  CryptReleaseContext(empty, 0);
}

// The thread's OpenSSL error queue is shared with its TLS connections: the
// layer leaves nothing in it, after success or failure.
TEST_F(WinCrypt, NoOpenSslErrorIsLeftQueued) {
  const HCRYPTKEY private_key = Import(Vector("key1024_private.msblob"));
  const HCRYPTKEY public_key = Import(Vector("key1024_public.msblob"));
  EXPECT_EQ(Export(public_key, PUBLICKEYBLOB), Vector("key1024_public.msblob"));
  // The successful round trip is checked first, so an entry left by a normal operation would show
  // before the failing calls begin.
  EXPECT_EQ(DecryptWith(private_key, EncryptWith(public_key, "queue")), "queue");
  EXPECT_EQ(ERR_peek_error(), 0u);
  std::string garbage(128, 'g');
  uint32_t length = 128;
  // Both calls below must fail inside the layer and still leave the queue empty: one has an
  // invalid ciphertext, the other a damaged blob.
  EXPECT_FALSE(CryptDecrypt(private_key, 0, true, 0, Data(garbage), &length));
  HCRYPTKEY none = 0;
  // Byte 30 lies inside the modulus, which starts at byte 20, so the headers stay intact and the
  // key numbers themselves are at fault.
  const std::string damaged = std::string(Vector("key1024_private.msblob")).replace(30, 1, 1, 'x');
  EXPECT_FALSE(CryptImportKey(provider_, Data(damaged), static_cast<uint32_t>(damaged.size()), 0, 0, &none));
  EXPECT_EQ(ERR_peek_error(), 0u);
}

// A hash or key keeps its context: released first, they still work.
TEST_F(WinCrypt, ObjectsOutliveTheReleaseOfTheirContext) {
  HCRYPTPROV context = 0;
  ASSERT_TRUE(CryptAcquireContextA(&context, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  HCRYPTKEY key = 0;
  ASSERT_TRUE(CryptGenKey(context, AT_KEYEXCHANGE, 512u << 16, &key));
  ASSERT_TRUE(CryptReleaseContext(context, 0));
  // The handle became invalid with the first release even though the key still holds on to what
  // lies behind it.
  EXPECT_FALSE(CryptReleaseContext(context, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_UID);
  // Both directions are tried, so the public and the private half must each survive the release.
  EXPECT_EQ(DecryptWith(key, EncryptWith(key, "still here")), "still here");
  EXPECT_TRUE(CryptDestroyKey(key));
}

}  // namespace
