// RSA key pairs, encryption, decryption, signing and verification through
// the CryptoAPI layer, checked against OpenSSL's own tools (the key blobs
// read with -inform MSBLOB, our least-significant-byte-first results
// reversed).
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/extfuncs/crypto/rsa_key_text.h"
#include "engine/foundation/codecs/base64.h"
#include "tests/engine/funcs/crypt/crypt_stage.h"

namespace {

// Fixture for checking the engine's RSA results against the openssl command. The inherited stage
// evaluates the expressions, BlobOf and Reversed bring keys and results into the form openssl
// reads, and WriteFile, Shell and ReadFile exchange them through a directory that lives as long as
// one test.
class CryptFunctions : public CryptStage {
 protected:
  CryptFunctions() {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/kestro-rsa-XXXXXX";
    directory_ = mkdtemp(pattern.data());
  }
  ~CryptFunctions() override {
    // The error_code overload reports a failed removal here instead of throwing, since an
    // exception leaving a destructor would end the whole run.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  // The key blob of an unprotected key text block.
  static std::string BlobOf(const std::string& key_text) {
    const RsaKeyTextFields fields = ParseRsaKeyText(key_text.c_str());
    std::string blob(static_cast<size_t>(fields.length), '\0');
    // The count goes in as the buffer's size; after decoding, the blob is cut to the value it then
    // holds.
    int count = fields.length;
    EXPECT_TRUE(Base64Decode(fields.body.c_str(), blob.data(), count));
    blob.resize(static_cast<size_t>(count));
    return blob;
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = directory_ + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before a command reads them. Binary mode keeps them unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Takes a name inside the directory, not the path WriteFile returns. A file that can't be opened
  // reads as "", so a comparison with expected text fails.
  std::string ReadFile(const std::string& name) {
    std::ifstream in(directory_ + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // std::system returns a wait status, from which WEXITSTATUS takes the command's exit code: 0 for
  // success, 127 when the shell finds no openssl.
  static int Shell(const std::string& command) { return WEXITSTATUS(std::system((command + " 2>/dev/null").c_str())); }
  static std::string Reversed(std::string bytes) {
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
  }

  std::string directory_;
};

TEST_F(CryptFunctions, KeyPairEncryptsAndDecrypts) {
  stage::RunSetup(stage_, "k = crypt::rsa_genkeypair(1024, \"phrase\");");
  // A 1024-bit key has a 128-byte modulus and PKCS #1 v1.5 padding takes at least 11 bytes, so 117
  // bytes is the longest text that fits and 118 the first that must fail.
  SetText("x117", std::string(117, 'x'));
  SetText("x118", std::string(118, 'x'));
  // The rows share the stage's variables: c, set in the third row, is the ciphertext the later
  // rows decrypt, so that row must stay ahead of them.
  const FunctionCase rows[] = {
      {"", "length(k)", "number/0 2"},
      {"", "substr(k.public_key, 0, 21) == substr(k.private_key, 0, 21)", "bool true"},
      {"c = crypt::rsa_encrypt(\"secret\", k.public_key);", "length(c)", "number/0 128"},
      {"", "crypt::rsa_decrypt(c, k.private_key, \"phrase\")", "binary secret"},
      {"", "crypt::rsa_decrypt(c, k.private_key, \"phrase\", false)", "binary secret"},
      {"", "crypt::rsa_decrypt(c, k.private_key, \"wrong\", false)", "undef"},
      {"", "crypt::rsa_decrypt(c, k.private_key, \"wrong\")", "!W025 func=crypt::rsa_decrypt"},
      {"", "crypt::rsa_decrypt(c, k.private_key, \"wrong\", true)", "!W025 func=crypt::rsa_decrypt"},
      {"", "crypt::rsa_decrypt(c, \"no key here\", \"phrase\")", "!W034 func=crypt::rsa_decrypt"},
      {"", "crypt::rsa_decrypt(c, \"no key here\", \"phrase\", false)", "undef"},
      // Damaged ciphertext is W026 with and without strict.
      {"", "crypt::rsa_decrypt(substr(c, 1), k.private_key, \"phrase\", false)", "!W026 func=crypt::rsa_decrypt"},
      // The public block holds no private key.
      {"", "crypt::rsa_decrypt(c, k.public_key, \"\")", "!W025 func=crypt::rsa_decrypt"},
      {"", "length(crypt::rsa_encrypt(x117, k.public_key))", "number/0 128"},
      {"", "crypt::rsa_encrypt(x118, k.public_key)", "!W024 func=crypt::rsa_encrypt"},
      {"", "crypt::rsa_encrypt(\"x\", \"no key here\")", "!W034 func=crypt::rsa_encrypt"},
  };
  RunRows(rows);
}

TEST_F(CryptFunctions, KeyBitsAreRoundedAndBounded) {
  // A request for 383 bits gives a 48-byte ciphertext, so the key was rounded up to 384 bits and
  // accepted.
  const FunctionCase rows[] = {
      {"k = crypt::rsa_genkeypair(383, \"\");", "length(crypt::rsa_encrypt(\"x\", k.public_key))", "number/0 48"},
      {"", "crypt::rsa_decrypt(crypt::rsa_encrypt(\"x\", k.public_key), k.private_key, \"\")", "binary x"},
      {"", "crypt::rsa_genkeypair(16385, \"\")", "!W023 func=crypt::rsa_genkeypair"},
      {"", "crypt::rsa_gensigpair(376, \"\")", "!W023 func=crypt::rsa_gensigpair"},
      {"", "crypt::rsa_genkeypair(-5, \"\")", "!W023 func=crypt::rsa_genkeypair"},
  };
  RunRows(rows);
}

TEST_F(CryptFunctions, CiphertextReversedDecryptsWithOpenssl) {
  // The empty passphrase leaves the private block unprotected, which BlobOf needs to decode it.
  stage::RunSetup(stage_, "k = crypt::rsa_genkeypair(1024, \"\");");
  const std::string private_blob = WriteFile("private.blob", BlobOf(TextOf("k.private_key")));
  const std::string cipher = WriteFile("cipher", Reversed(BytesOf("crypt::rsa_encrypt(\"handed to openssl\", k.public_key)")));
  // Asserted, because the decryption below needs the private.pem written here.
  ASSERT_EQ(Shell("openssl rsa -inform MSBLOB -in " + private_blob + " -out " + directory_ + "/private.pem"), 0);
  ASSERT_EQ(Shell("openssl pkeyutl -decrypt -inkey " + directory_ + "/private.pem -in " + cipher + " -out " + directory_ +
                  "/plain -pkeyopt rsa_padding_mode:pkcs1"),
            0);
  EXPECT_EQ(ReadFile("plain"), "handed to openssl");
}

// The signed value: up to 36 bytes the data itself, longer data its SHA-256;
// zero-filled to 36 bytes, signed without a digest header.
TEST_F(CryptFunctions, SignaturesVerifyHereAndWithOpenssl) {
  stage::RunSetup(stage_, "k = crypt::rsa_genkeypair(1024, \"pw\");");
  const std::string public_blob = WriteFile("public.blob", BlobOf(TextOf("k.public_key")));
  ASSERT_EQ(Shell("openssl rsa -pubin -inform MSBLOB -in " + public_blob + " -pubout -out " + directory_ + "/public.pem"),
            0);
  // The two lengths lie on either side of the limit: 36 bytes are signed as they are, 37 are
  // hashed first.
  const std::string d36(36, 'a');
  const std::string d37(37, 'b');
  struct Signed {
    std::string data;
    std::string value;  // what openssl must find signed
  };
  // An empty value marks the row whose signed value is computed in the loop, from the hash of d.
  for (const Signed& row : {Signed{d36, d36}, Signed{d37, ""}}) {
    SCOPED_TRACE(row.data.size());
    // Set before any expression runs, since signing, verifying and hashing below all read d.
    SetText("d", row.data);
    const std::string signature = BytesOf("crypt::rsa_sign(d, k.private_key, \"pw\")");
    EXPECT_EQ(signature.size(), 128u);
    EXPECT_EQ(Run("crypt::rsa_verify(d, crypt::rsa_sign(d, k.private_key, \"pw\"), k.public_key)"), "bool true");
    std::string value = row.value;
    if (value.empty()) value = FromHex(TextOf("crypt::sha256_hash(d)"));
    // A SHA-256 is 32 bytes, so four zero bytes are added; the 36-byte row already has its full
    // size.
    value.resize(36, '\0');
    const std::string value_file = WriteFile("value", value);
    const std::string signature_file = WriteFile("signature", Reversed(signature));
    // With no digest option, openssl compares the value file directly with what the signature
    // holds, so a digest header in the signature would make this fail.
    EXPECT_EQ(Shell("openssl pkeyutl -verify -pubin -inkey " + directory_ + "/public.pem -in " + value_file +
                    " -sigfile " + signature_file + " -pkeyopt rsa_padding_mode:pkcs1"),
              0);
  }
  SetText("d37", d37);
  // Shares its first 36 bytes with d37 and differs only in the last, so a signature covering just
  // the first 36 bytes would wrongly verify.
  SetText("changed", std::string(36, 'b') + "c");
  // A signature that doesn't match, even one a byte short, gives false; only an unusable key text
  // is an error for rsa_verify.
  const FunctionCase rows[] = {
      {"s = crypt::rsa_sign(d37, k.private_key, \"pw\");", "crypt::rsa_verify(d37, s, k.public_key)", "bool true"},
      {"", "crypt::rsa_verify(changed, s, k.public_key)", "bool false"},
      {"", "crypt::rsa_verify((binary)d37, substr(s, 1), k.public_key)", "bool false"},
      {"", "crypt::rsa_verify(\"x\", s, \"no key\")", "!W034 func=crypt::rsa_verify"},
      {"", "crypt::rsa_sign(\"x\", k.private_key, \"wrong\", false)", "undef"},
      {"", "crypt::rsa_sign(\"x\", k.private_key, \"wrong\")", "!W025 func=crypt::rsa_sign"},
      {"", "crypt::rsa_sign(\"x\", \"no key\", \"pw\")", "!W034 func=crypt::rsa_sign"},
      {"", "crypt::rsa_sign(\"x\", k.public_key, \"\", false)", "undef"},
      {"", "crypt::rsa_sign(\"x\", k.public_key, \"\")", "!W025 func=crypt::rsa_sign"},
  };
  RunRows(rows);
}

// A signature key pair signs with its own slot, as an exchange pair does.
TEST_F(CryptFunctions, SignatureKeyPairsSignAndVerify) {
  // A 512-bit key has 64 bytes, enough for the 36-byte value and 11 bytes of padding.
  const FunctionCase rows[] = {
      {"p = crypt::rsa_gensigpair(512, \"pw\");",
       "crypt::rsa_verify(\"data\", crypt::rsa_sign(\"data\", p.private_key, \"pw\"), p.public_key)", "bool true"},
      {"", "crypt::rsa_verify(\"data\", crypt::rsa_sign(\"data\", p.private_key, \"pw\", false), p.public_key)",
       "bool true"},
      {"", "crypt::rsa_verify(\"datb\", crypt::rsa_sign(\"data\", p.private_key, \"pw\"), p.public_key)", "bool false"},
  };
  RunRows(rows);
}

// Keys imported once are kept for reuse: each text still signs with its
// own key, whatever was signed before.
TEST_F(CryptFunctions, EachKeyTextSignsWithItsOwnKey) {
  // Both pairs use the same passphrase, so only the key text tells them apart. Signing goes a, b,
  // b, a: a kept key used for the wrong text would turn one of the expected results around, and
  // the last row returns to a after b was used.
  const FunctionCase rows[] = {
      {"a = crypt::rsa_genkeypair(512, \"pw\"); b = crypt::rsa_genkeypair(512, \"pw\");",
       "crypt::rsa_verify(\"d\", crypt::rsa_sign(\"d\", a.private_key, \"pw\"), a.public_key)", "bool true"},
      {"", "crypt::rsa_verify(\"d\", crypt::rsa_sign(\"d\", b.private_key, \"pw\"), a.public_key)", "bool false"},
      {"", "crypt::rsa_verify(\"d\", crypt::rsa_sign(\"d\", b.private_key, \"pw\"), b.public_key)", "bool true"},
      {"", "crypt::rsa_verify(\"d\", crypt::rsa_sign(\"d\", a.private_key, \"pw\"), b.public_key)", "bool false"},
  };
  RunRows(rows);
}

}  // namespace
