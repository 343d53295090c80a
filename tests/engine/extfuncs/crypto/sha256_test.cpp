// Sha256: digests, pieces, and the 112-byte context templates keep, against
// hashlib's digests and the context bytes of vectors/make_vectors.py.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>

#include "engine/extfuncs/crypto/sha256.h"
#include "engine/extfuncs/crypto/sha256_blocks.h"
#include "tests/engine/extfuncs/crypto/vector_file.h"
#include "tests/fakes/hex_text.h"

namespace {

// A context holds the eight state words from byte 0 and the 64-bit count of message bits from byte
// 32, both low byte first, then the 64-byte block buffer from byte 40. Saving takes the object as
// const, so the hash can go on afterwards.
std::string Context(const Sha256& sha) {
  std::string context(Sha256::kContextLength, '\0');
  sha.SaveContext(reinterpret_cast<uint8_t*>(context.data()));
  return context;
}

std::string HexDigestOf(const std::string& data) {
  Sha256 sha;
  sha.Update(data.data(), static_cast<int>(data.size()));
  return sha.HexDigest();
}

// Sizes of the pieces the tests cut messages into: around the 55/56 bytes
// where the length still fits the last block, and the block's 64.
std::vector<std::string> Pieces(const std::string& data, const std::vector<int>& sizes) {
  // Goes round `sizes` until the data is used up, and the last piece takes what is left: 100 bytes
  // cut by {3, 61, 64} give 3, 61 and 36. Sizes have to be above zero, or `at` would stand still.
  // Empty data gives no pieces.
  std::vector<std::string> pieces;
  size_t at = 0;
  for (size_t i = 0; at < data.size(); ++i) {
    const size_t size = std::min<size_t>(sizes[i % sizes.size()], data.size() - at);
    pieces.push_back(data.substr(at, size));
    at += size;
  }
  return pieces;
}

TEST(Sha256, FipsVectors) {
  EXPECT_STREQ(Sha256().HexDigest(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_STREQ(Sha256("abc", -1).HexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_STREQ(Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", -1).HexDigest(),
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, LengthsBelowZeroReadToTheNulAndZeroAddsNothing) {
  Sha256 sha;
  sha.Update("ab\0cd", -1);
  sha.Update("zzz", 0);
  sha.Update("c", 1);
  EXPECT_STREQ(sha.HexDigest(), Sha256("abc", 3).HexDigest());
}

TEST(Sha256, FinishingStartsANewMessage) {
  Sha256 sha("abc", 3);
  const std::string first = sha.HexDigest();
  EXPECT_EQ(first, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The first HexDigest reset the object, so a second one without new data is the digest of the
  // empty message.
  EXPECT_STREQ(sha.HexDigest(), Sha256().HexDigest());
  sha.Update("abc", 3);
  EXPECT_EQ(HexOf(std::string(reinterpret_cast<const char*>(sha.Digest()), 32)), first);
}

TEST(Sha256Vectors, DigestsWholeAndInPieces) {
  for (const VectorRecord& row : ReadVectors("sha256.vec", "digest")) {
    SCOPED_TRACE(row.Shown());
    const std::string data = PatternBytes(row.Number("length"));
    EXPECT_EQ(HexDigestOf(data), row.Text("hex"));
    if (data.size() > 1000) continue;
    // A last block has room for 55 message bytes beside the 0x80 byte and the 8-byte length: 55 +
    // 1 + 8 = 64. In the mixed row 3 + 61 fill a block exactly, 64 arrives with the buffer empty,
    // and 1 + 70 runs past a block's end.
    for (const std::vector<int>& sizes : {std::vector<int>{1}, {55}, {56}, {63}, {64}, {65}, {3, 61, 64, 1, 70}}) {
      Sha256 sha;
      for (const std::string& piece : Pieces(data, sizes)) sha.Update(piece.data(), static_cast<int>(piece.size()));
      EXPECT_EQ(sha.HexDigest(), row.Text("hex")) << "pieces of " << sizes[0];
    }
  }
}

TEST(Sha256Vectors, ContextsCarryAHashToAnotherObject) {
  // The two kinds are paired by position: the n-th continued record goes on from the n-th context.
  const auto contexts = ReadVectors("sha256.vec", "context");
  const auto continued = ReadVectors("sha256.vec", "continued");
  ASSERT_EQ(contexts.size(), continued.size());
  for (size_t n = 0; n < contexts.size(); ++n) {
    SCOPED_TRACE(contexts[n].Shown());
    Sha256 sha;
    std::string sizes = contexts[n].Text("pieces");
    int seed = 0;
    // For a list such as 3,61 the first pass takes 3 bytes with seed 0, the second 61 with seed
    // 11. After the last number `comma` is npos, so substr takes the rest and `at` moves to the
    // end.
    for (size_t at = 0; at < sizes.size(); seed += 11) {
      const size_t comma = sizes.find(',', at);
      const std::string piece = PatternBytes(std::stoi(sizes.substr(at, comma - at)), seed);
      sha.Update(piece.data(), static_cast<int>(piece.size()));
      at = comma == std::string::npos ? sizes.size() : comma + 1;
    }
    const std::string context = Context(sha);
    EXPECT_EQ(HexOf(context), contexts[n].Text("context"));

    Sha256 fresh;
    // The new object knows the earlier message only through these bytes, so a matching digest
    // shows that the context carries all the state.
    fresh.LoadContext(reinterpret_cast<const uint8_t*>(context.data()));
    const std::string more = PatternBytes(continued[n].Number("more"), 99);
    fresh.Update(more.data(), static_cast<int>(more.size()));
    EXPECT_EQ(fresh.HexDigest(), continued[n].Text("hex"));
  }
}

TEST(Sha256Vectors, ContextsAfterFinishing) {
  for (const char* kind : {"after_hex", "after_digest"}) {
    const VectorRecord row = ReadVectors("sha256.vec", kind)[0];
    const std::string data = PatternBytes(row.Number("length"));
    Sha256 sha(data.data(), static_cast<int>(data.size()));
    if (std::strcmp(kind, "after_hex") == 0) {
      sha.HexDigest();
    } else {
      sha.Digest();
    }
    EXPECT_EQ(HexOf(Context(sha)), row.Text("context")) << kind;
  }
}

// Bytes 105-111 carry nothing; they leave as zeros, never as stale memory.
TEST(Sha256Context, TheBytesAfterTheBufferAreZero) {
  Sha256 sha("some data", -1);
  // Filled with 0xAA so that a byte SaveContext does not write would show.
  std::string context(Sha256::kContextLength, '\xAA');
  sha.SaveContext(reinterpret_cast<uint8_t*>(context.data()));
  EXPECT_EQ(HexOf(context.substr(104)), "0000000000000000");
  // Loading ignores them.
  context.replace(105, 7, "garbage");
  Sha256 loaded;
  loaded.LoadContext(reinterpret_cast<const uint8_t*>(context.data()));
  EXPECT_STREQ(loaded.HexDigest(), Sha256("some data", -1).HexDigest());
}

TEST(Sha256Context, TheBitCountCarriesIntoItsHighWord) {
  Sha256 sha;
  std::string context = Context(sha);
  // 2^32 - 16 bits: two bytes short of the low word's end.
  context.replace(32, 8, std::string("\xF0\xFF\xFF\xFF\0\0\0\0", 8));
  sha.LoadContext(reinterpret_cast<const uint8_t*>(context.data()));
  sha.Update("abcd", 4);
  // Four bytes add 32 bits: 0xFFFFFFF0 + 0x20 = 0x100000010. The low word wraps to 0x10 and the
  // high word becomes 1, each stored low byte first.
  EXPECT_EQ(HexOf(Context(sha).substr(32, 8)), "1000000001000000");
}

TEST(Sha256Blocks, EveryCompressionAgreesWithOpenSsl) {
  std::mt19937 random(59);
  std::string data(64 * 257, '\0');
  for (char& c : data) c = static_cast<char>(random());
  std::vector<Sha256BlockFunction> functions = {Sha256BlocksPortable};
  // The accelerated function can be null, in which case the portable one is tested alone.
  if (Sha256BlocksAccelerated() != nullptr) functions.push_back(Sha256BlocksAccelerated());
  for (Sha256BlockFunction function : functions) {
    uint32_t ours[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    function(ours, reinterpret_cast<const uint8_t*>(data.data()), 257);
    // The same blocks through OpenSSL's whole hash need its padding block:
    // compare the finished digests instead, by finishing ours by hand.
    Sha256 sha;
    // A new object's context serves as the frame, and only state and count are overwritten. 257
    // whole blocks leave no partial one, so the empty buffer fits as it stands.
    std::string context = Context(sha);
    for (int i = 0; i < 8; ++i) {
      for (int b = 0; b < 4; ++b) context[4 * i + b] = static_cast<char>(ours[i] >> (8 * b));
    }
    // 64 * 257 = 16448 bytes are 131584 bits, 0x20200, so bytes 32 to 34 become 00 02 02 and the
    // other five 0.
    const uint64_t bits = 8ull * data.size();
    for (int b = 0; b < 8; ++b) context[32 + b] = static_cast<char>(bits >> (8 * b));
    sha.LoadContext(reinterpret_cast<const uint8_t*>(context.data()));
    unsigned char digest[32];
    unsigned int length = 0;
    ASSERT_EQ(EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr), 1);
    // HexDigest adds the padding block through the object's own compression, so `function` answers
    // for the 257 data blocks only.
    EXPECT_EQ(sha.HexDigest(), HexOf(std::string(reinterpret_cast<char*>(digest), 32)));
  }
}

}  // namespace
