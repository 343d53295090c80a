// The RSA key text block: written byte for byte as the golden file, read
// leniently, protected blocks read with the right pass phrase only, and the
// legacy blocks of the provider's RC4 protection.
#include <gtest/gtest.h>

#include <string>

#include "engine/extfuncs/crypto/crypt_context.h"
#include "engine/extfuncs/crypto/crypt_key.h"
#include "engine/extfuncs/crypto/rsa_key_text.h"
#include "engine/foundation/codecs/base64.h"
#include "platform/crypto/wincrypt.h"
#include "tests/engine/extfuncs/crypto/crypt_test_support.h"
#include "tests/engine/extfuncs/crypto/vector_file.h"
#include "tests/fakes/hex_text.h"
#include "tests/fakes/raised_error.h"

namespace {

constexpr char kPassphrase[] = "correct horse";

class RsaKeyText : public ::testing::Test {
 protected:
  // The body of a block decoded: as many bytes as its base64 holds.
  static std::string BodyBytes(const GStr& text) {
    const RsaKeyTextFields fields = ParseRsaKeyText(text);
    // Base64 gives at most three bytes for four characters, so a buffer as long as the text has
    // room to spare, although the parsed body still includes the end marker line. The count goes
    // in as that room and comes out as the number of bytes decoded.
    std::string bytes(fields.body.GetLength(), '\0');
    int count = static_cast<int>(bytes.size());
    EXPECT_TRUE(Base64Decode(fields.body.c_str(), bytes.data(), count));
    bytes.resize(count);
    return bytes;
  }
  // The public blob of a key that came back from a block: who it is.
  static std::string PublicBlob(const refptr<CryptKey>& key) {
    // A null key becomes a text that differs from the expected blob, so a failed import shows as a
    // mismatch instead of a crash.
    return key ? ExportBytes(*key, platform::PUBLICKEYBLOB) : std::string("(no key)");
  }
  // Without `strict` a wrong pass phrase gives a null key, with it W025 is raised. A malformed
  // block gives null either way.
  refptr<CryptKey> Read(const std::string& text, const char* passphrase, bool strict = false) {
    return context_->ImportKeyText(text.c_str(), passphrase, strict);
  }

  // Members are initialized in the order declared, and the key's import needs the context to exist
  // already.
  refptr<CryptContext> context_ = new CryptContext;
  refptr<CryptKey> key_ = ImportTestBlob(*context_, "key1024_private.msblob");
  const std::string public_blob_ = ReadVectorFile("key1024_public.msblob");
};

TEST_F(RsaKeyText, AProtectedBlockIsTheGoldenFileByteForByte) {
  // Each protected write draws a new salt, so its output can match a file only while this object
  // replaces the random source.
  ScopedCryptRandom salt(CountingRandom, 0x40);  // the salt 40 41 ... 5f of the file
  EXPECT_EQ(key_->WriteKeyText(true, kPassphrase).str(), ReadVectorFile("key1024_protected.txt"));
}

TEST_F(RsaKeyText, APublicBlockCarriesTheBlobExactly) {
  const GStr text = key_->WriteKeyText(false, nullptr);
  EXPECT_EQ(text.view().find("_enigma"), std::string::npos);
  // 148 bytes are the 8-byte blob header, 12 bytes of RSA public key header and the 128-byte
  // modulus of a 1024-bit key.
  EXPECT_EQ(ParseRsaKeyText(text).length, 148);
  EXPECT_EQ(BodyBytes(text), public_blob_);
  EXPECT_EQ(text.view().substr(0, 33), "=== BEGIN RSA KEY ===\n_length=148");
  EXPECT_EQ(PublicBlob(Read(text.str(), nullptr, true)), public_blob_);
}

TEST_F(RsaKeyText, APrivateKeyWithoutPassPhraseIsNotProtected) {
  // The cast gives the braced list one element type; a bare nullptr beside a literal would not
  // compile.
  for (const char* passphrase : {static_cast<const char*>(nullptr), ""}) {
    const GStr text = key_->WriteKeyText(true, passphrase);
    EXPECT_EQ(text.view().find("_enigma"), std::string::npos);
    EXPECT_EQ(BodyBytes(text), ReadVectorFile("key1024_private.msblob"));
    EXPECT_EQ(PublicBlob(Read(text.str(), nullptr, true)), public_blob_);
  }
}

TEST_F(RsaKeyText, AProtectedBlockReadsBackWithItsPassPhraseOnly) {
  const GStr text = key_->WriteKeyText(true, kPassphrase);
  const RsaKeyTextFields fields = ParseRsaKeyText(text);
  EXPECT_EQ(fields.length, 596);
  // 44 characters are 11 groups of four: 33 bytes less one for the padding, a 32-byte salt.
  EXPECT_EQ(fields.salt_text.GetLength(), 44);
  // The length field counts the key blob, 596 bytes, while the encrypted body has 600, the next
  // multiple of 8. The two agree only in unprotected blocks.
  EXPECT_EQ(BodyBytes(text).size(), 600u);
  EXPECT_EQ(PublicBlob(Read(text.str(), kPassphrase, true)), public_blob_);

  // The same key and pass phrase again: another salt, another body.
  const GStr again = key_->WriteKeyText(true, kPassphrase);
  EXPECT_NE(ParseRsaKeyText(again).salt_text, fields.salt_text);
  EXPECT_NE(BodyBytes(again), BodyBytes(text));

  // A wrong pass phrase, or none (the ciphertext imported as it is), fails
  // the import: W025 under the strict flag, no key without it.
  for (const char* wrong : {"correct horsf", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(wrong ? wrong : "(null)");
    EXPECT_EQ(Read(text.str(), wrong, false), nullptr);
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { Read(text.str(), wrong, true); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetError()->GetCode().str(), "W025");
    EXPECT_NE(dynamic_cast<GFuncExc*>(raised.get()), nullptr);
  }
}

TEST_F(RsaKeyText, TheLegacyRc4BlockImportsWithItsPassPhrase) {
  const std::string legacy = ReadVectorFile("key1024_legacy.txt");
  EXPECT_EQ(ParseRsaKeyText(legacy.c_str()).salt_text.GetLength(), 16);  // 11 bytes
  EXPECT_EQ(PublicBlob(Read(legacy, kPassphrase, true)), public_blob_);
  EXPECT_EQ(Read(legacy, "wrong", false), nullptr);
  EXPECT_NE(CatchRaised([&] { Read(legacy, "wrong", true); }), nullptr);
}

TEST_F(RsaKeyText, AFullLastLineIsFollowedByAnEmptyOne) {
  // 704 bits: a public blob of 108 bytes, two full lines of base64.
  refptr<CryptKey> key = context_->GenKey(704, platform::AT_KEYEXCHANGE);
  const std::string text = key->WriteKeyText(false, nullptr).str();
  // The body starts on the line after the length field. 704 bits are 88 bytes of modulus, with 20
  // bytes of headers 108, or 144 characters without padding: two lines of 72.
  const size_t body = text.find("\n", text.find("_length=108")) + 1;
  EXPECT_EQ(text.find('\n', body), body + 72);
  // Two lines of 72 and their newlines take 146 characters, so the newline expected first here is
  // the empty line itself.
  EXPECT_EQ(text.substr(body + 146), "\n=== END RSA KEY ===\n");
  EXPECT_NE(Read(text, nullptr, true), nullptr);
}

TEST_F(RsaKeyText, TheReaderToleratesWhatSurroundsABlock) {
  const std::string block = key_->WriteKeyText(false, nullptr).str();
  std::string crlf;
  for (char c : block) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string padded;
  // The walk relies on the block ending in a newline: the last `end` is then found and `at` lands
  // on the block's size.
  for (size_t at = 0; at < block.size();) {
    const size_t end = block.find('\n', at);
    padded += block.substr(at, end - at) + " \t \n";
    at = end + 1;
  }
  const size_t length_line = block.find("_length");
  const std::string with_fields = block.substr(0, length_line) + "_comment=made by hand\n_note\n" + block.substr(length_line);
  const struct {
    const char* name;
    std::string text;
  } rows[] = {
      {"CR LF line ends", crlf},
      {"trailing blanks and tabs", padded},
      {"lines before the start marker", "Subject: our key\n=== BEGIN RSA KEY === (not this)\n\n" + block},
      {"unknown fields", with_fields},
      {"text after the block", block + "=== BEGIN RSA KEY ===\ngarbage\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(PublicBlob(Read(row.text, nullptr, true)), public_blob_);
  }
}

TEST_F(RsaKeyText, MalformedBlocksGiveNoKeyEvenWhenStrict) {
  const std::string block = key_->WriteKeyText(false, nullptr).str();
  // Works on a copy, so each row changes the block in one place. `from` has to occur in the block,
  // or replace gets npos and throws std::out_of_range.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = block;
    return text.replace(text.find(from), from.size(), to);
  };
  // QUJ is three characters, not a whole group of four. A length of 100 is less than the 148 bytes
  // the body decodes to. As 148 = 49 * 3 + 1, the body ends in two characters and ==; of the QQQ
  // put before the padding, two fill that group and the third is left alone.
  const struct {
    const char* name;
    std::string text;
  } rows[] = {
      {"no end marker", replaced("=== END RSA KEY ===\n", "")},
      {"a length of 0", replaced("_length=148", "_length=0")},
      {"no length", replaced("_length=148\n", "")},
      {"a length without digits", replaced("_length=148", "_length=-148")},
      {"a length beyond any key", replaced("_length=148", "_length=99999999999")},
      {"a salt that is no base64", replaced("_length=148\n", "_length=148\n_enigma=QUJ\n")},
      {"more bytes than the length holds", replaced("_length=148", "_length=100")},
      {"a lone character in the last group", replaced("==\n=== END", "QQQ==\n=== END")},
      {"no start marker", replaced("=== BEGIN RSA KEY ===", "=== BEGIN RSA KEY")},
      {"nothing", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Read(row.text, kPassphrase, true), nullptr);
    EXPECT_EQ(Read(row.text, nullptr, true), nullptr);
  }
}

TEST_F(RsaKeyText, FieldsAsRead) {
  const RsaKeyTextFields fields = ParseRsaKeyText(
      "x\n=== BEGIN RSA KEY ===\n_length=12abc\n_enigma=QUJD\n_other=1\nAAAA  \r\n\n=== END RSA KEY ===\nafter\n");
  EXPECT_EQ(fields.length, 12);
  EXPECT_EQ(fields.salt_text.str(), "QUJD");
  // Trailing blanks and the carriage return are dropped, the empty line stays, and the end marker
  // is kept as the last line of the body.
  EXPECT_EQ(fields.body.str(), "AAAA\n\n=== END RSA KEY ===\n");
  EXPECT_TRUE(fields.ended);
  EXPECT_EQ(ParseRsaKeyText("=== BEGIN RSA KEY ===\n_length\n").length, 0);
  EXPECT_FALSE(ParseRsaKeyText("=== BEGIN RSA KEY ===\nAAAA\n").ended);
}

}  // namespace
