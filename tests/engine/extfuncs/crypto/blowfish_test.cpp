// The engine's chained Blowfish: its raw cipher against the published vectors
// and OpenSSL's block function, its chaining and password hash against the
// golden vectors of an independent model (vectors/make_vectors.py).
#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED  // BF_encrypt is the oracle, deprecated or not
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <cstring>
#include <new>
#include <string>

#include "engine/extfuncs/crypto/blowfish.h"
#include "engine/foundation/codecs/base64.h"
#include "tests/engine/extfuncs/crypto/vector_file.h"
#include "tests/fakes/hex_text.h"

// Reaches the tables and the round function, for the published (unchained)
// key schedule and for the OpenSSL oracle.
class BlowfishTestAccess {
 public:
  // The words lie in one run, 18 subkeys and then the 1024 S-box entries, so word 18 is the first
  // entry of the first box. The pointer reaches the context's live tables, not a copy.
  static uint32_t* Words(Blowfish& cipher) { return cipher.words_; }
  static uint32_t Round(const Blowfish& cipher, uint32_t x) { return cipher.Round(x); }
  static void InitState(Blowfish& cipher) { cipher.InitState(); }

  // Blowfish as published, built here from InitState and the round
  // function alone: each pair of the schedule encrypts the previous one.
  static void PublishedSchedule(Blowfish& cipher, const std::string& key) {
    InitState(cipher);
    uint32_t* words = Words(cipher);
    for (int i = 0; i < 18; ++i) {
      uint32_t word = 0;
      // The key repeats until 72 bytes are taken: a 3-byte key gives word 0 its bytes 0, 1, 2, 0
      // and word 1 its bytes 1, 2, 0, 1. It must not be empty, since its size is the divisor.
      // Without the cast a signed char of 0x80 or more would overwrite the bytes already shifted
      // in.
      for (int b = 0; b < 4; ++b) word = word << 8 | static_cast<uint8_t>(key[(4 * i + b) % key.size()]);
      words[i] ^= word;
    }
    uint32_t left = 0, right = 0;
    for (int i = 0; i < 18 + 1024; i += 2) {
      // The halves carry over from pass to pass, and each pass reads the words that earlier passes
      // replaced, so the order is fixed: 521 encryptions fill the 1042 words.
      PublishedEncrypt(cipher, left, right);
      words[i] = left;
      words[i + 1] = right;
    }
  }
  static void PublishedEncrypt(const Blowfish& cipher, uint32_t& left, uint32_t& right) {
    const uint32_t* p = const_cast<Blowfish&>(cipher).words_;
    for (int i = 0; i < 16; ++i) {
      left ^= p[i];
      right ^= Round(cipher, left);
      std::swap(left, right);
    }
    // The loop swaps after the sixteenth round as well; this takes that swap back, so that words
    // 16 and 17 meet the correct halves.
    std::swap(left, right);
    right ^= p[16];
    left ^= p[17];
  }
};

namespace {

std::string Bytes(const uint8_t* bytes, size_t length) { return std::string(reinterpret_cast<const char*>(bytes), length); }

// The highest byte comes first: 01 02 03 04 gives 0x01020304. The caller must keep at + 4 within
// the string.
uint32_t BigEndianWord(const std::string& bytes, size_t at) {
  uint32_t word = 0;
  for (size_t i = 0; i < 4; ++i) word = word << 8 | static_cast<uint8_t>(bytes[at + i]);
  return word;
}

std::string BigEndianBytes(uint32_t left, uint32_t right) {
  std::string bytes;
  for (uint32_t word : {left, right}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(word >> shift);
  }
  return bytes;
}

// A fresh context keyed with `key` (and the chaining value `iv` when given).
struct Keyed {
  Keyed(const std::string& key, const std::string& iv = "") {
    cipher.SetKey(key.data(), static_cast<int>(key.size()));
    // The IV has to come after the key: the key schedule itself runs through the chaining value,
    // and a fresh context is left with a zero chain once it is keyed.
    if (!iv.empty()) cipher.SetIV(iv.data(), static_cast<int>(iv.size()));
  }
  std::string Encrypt(const std::string& plain) {
    std::string out(Blowfish::PaddedLength(static_cast<int>(plain.size())), '\0');
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and would not
    // compile in a function that returns a string.
    EXPECT_EQ(cipher.Encrypt(plain.data(), out.data(), static_cast<int>(plain.size())), static_cast<int>(out.size()));
    return out;
  }
  std::string Decrypt(const std::string& encrypted) {
    std::string out(encrypted.size(), '\0');
    cipher.Decrypt(encrypted.data(), out.data(), static_cast<int>(encrypted.size()));
    return out;
  }
  Blowfish cipher;
};

std::string HashRecord(const GStr& text) {
  std::string record(64, '\0');
  // `count` goes in as the room in the buffer and comes back as the number of bytes decoded, to
  // which the record is then cut. A password hash gives 42: a zero byte, the cost, 16 bytes of
  // salt and 24 of encrypted text.
  int count = static_cast<int>(record.size());
  EXPECT_TRUE(Base64Decode(text.c_str(), record.data(), count)) << text.c_str();
  record.resize(count);
  return record;
}

TEST(BlowfishTables, AreTheDigitsOfPi) {
  Blowfish cipher;
  BlowfishTestAccess::InitState(cipher);
  std::string tables;
  for (int i = 0; i < 18 + 1024; ++i) {
    const uint32_t word = BlowfishTestAccess::Words(cipher)[i];
    // The second word only fills the argument; substr drops its four bytes, so each table word
    // adds four bytes and the digest covers 4168.
    tables += BigEndianBytes(word, 0).substr(0, 4);
  }
  unsigned char digest[32];
  unsigned int length = 0;
  ASSERT_EQ(EVP_Digest(tables.data(), tables.size(), digest, &length, EVP_sha256(), nullptr), 1);
  EXPECT_EQ(HexOf(Bytes(digest, length)), ReadVectors("blowfish.vec", "tables")[0].Text("sha256"));
}

TEST(BlowfishPublished, EcbVectorsThroughTheUnchainedSchedule) {
  for (const VectorRecord& row : ReadVectors("blowfish.vec", "ecb")) {
    SCOPED_TRACE(row.Shown());
    Blowfish cipher;
    // SetKey cannot serve here: its schedule is chained, so its tables differ from the ones the
    // published vectors assume.
    BlowfishTestAccess::PublishedSchedule(cipher, row.Bytes("key"));
    const std::string plain = row.Bytes("plain");
    uint32_t left = BigEndianWord(plain, 0), right = BigEndianWord(plain, 4);
    BlowfishTestAccess::PublishedEncrypt(cipher, left, right);
    EXPECT_EQ(HexOf(BigEndianBytes(left, right)), row.Text("cipher"));
  }
}

// OpenSSL's BF_encrypt over a copy of our tables: an independent block function.
void CopyTables(Blowfish& cipher, BF_KEY& key) {
  const uint32_t* words = BlowfishTestAccess::Words(cipher);
  for (int i = 0; i < 18; ++i) key.P[i] = words[i];
  for (int i = 0; i < 1024; ++i) key.S[i] = words[18 + i];
}

// The chained key schedule, written again around BF_encrypt.
struct OracleSchedule {
  BF_KEY key;
  BF_LONG chain[2] = {0, 0};

  // Cipher block chaining: the previous output is mixed in before the block is encrypted, and the
  // new output becomes the chain. `block` is changed in place.
  void Encrypt(BF_LONG block[2]) {
    block[0] ^= chain[0];
    block[1] ^= chain[1];
    BF_encrypt(block, &key);
    chain[0] = block[0];
    chain[1] = block[1];
  }
  void Mix(const std::string& bytes) {
    for (int i = 0; i < 18; ++i) {
      uint32_t word = 0;
      for (int b = 0; b < 4; ++b) word = word << 8 | static_cast<uint8_t>(bytes[(4 * i + b) % bytes.size()]);
      key.P[i] ^= word;
    }
  }
  // 18 is even, so a pair never straddles the two arrays: i = 16 gives P[16] and P[17], i = 18
  // gives S[0] and S[1].
  BF_LONG* Pair(int i) { return i < 18 ? &key.P[i] : &key.S[i - 18]; }
  // After a pass `block` equals the chain, so the XOR in Encrypt cancels it: from the second pass
  // on, BF_encrypt is given zeros, or just the salt words when there is a salt. The chain held on
  // entry therefore matters only to the first pass, but through it to every table word.
  void Expand(const std::string& bytes, const std::string& salt = "") {
    Mix(bytes);
    BF_LONG block[2] = {0, 0};
    size_t position = 0;
    for (int i = 0; i < 18 + 1024; i += 2) {
      if (!salt.empty()) {
        // The salt starts over at the S-boxes. The 9 subkey pairs use 72 bytes, which would leave
        // a 16-byte salt at position 8 instead of 0. Its size must be a multiple of 8, or the
        // second word would be read past its end.
        if (i == 18) position = 0;
        block[0] ^= BigEndianWord(salt, position);
        block[1] ^= BigEndianWord(salt, position + 4);
        position = (position + 8) % salt.size();
      }
      Encrypt(block);
      Pair(i)[0] = block[0];
      Pair(i)[1] = block[1];
    }
  }
};

TEST(BlowfishOracle, RawBlocksAgreeWithOpenSsl) {
  Keyed keyed("an oracle key");
  BF_KEY key;
  CopyTables(keyed.cipher, key);
  for (uint32_t n = 0; n < 64; ++n) {
    // The multipliers spread the small counter over all 32 bits; n = 0 still gives a mixed block,
    // 0 on the left and 0x7A143595 on the right.
    BF_LONG block[2] = {n * 0x9E3779B9u, ~n * 0x85EBCA6Bu};
    uint32_t left = block[0], right = block[1];
    BlowfishTestAccess::PublishedEncrypt(keyed.cipher, left, right);
    BF_encrypt(block, &key);
    ASSERT_EQ(left, block[0]);
    ASSERT_EQ(right, block[1]);
  }
}

TEST(BlowfishOracle, SetKeyEncryptAndHashAgreeWithTheChainRebuiltOnOpenSsl) {
  const std::string key_bytes = "0123456789 key of more than nine bytes";
  OracleSchedule oracle;
  Blowfish initial;
  BlowfishTestAccess::InitState(initial);
  CopyTables(initial, oracle.key);
  oracle.Expand(key_bytes);
  // Expand leaves its last output in the chain, while SetKey ends with a zero one. Without this
  // the tables would still agree, but the first data block would not.
  oracle.chain[0] = oracle.chain[1] = 0;

  Keyed keyed(key_bytes);
  BF_KEY ours;
  CopyTables(keyed.cipher, ours);
  // BF_KEY is two arrays of the same word type with no padding between them, so comparing its raw
  // bytes compares just the table words.
  EXPECT_EQ(std::memcmp(&ours, &oracle.key, sizeof ours), 0);
  const std::string data = PatternBytes(40, 3);
  const std::string encrypted = keyed.Encrypt(data);
  for (size_t o = 0; o < data.size(); o += 8) {
    BF_LONG block[2];
    std::memcpy(block, data.data() + o, 8);  // little-endian halves on this machine
    oracle.Encrypt(block);
    EXPECT_EQ(std::memcmp(block, encrypted.data() + o, 8), 0) << "block at " << o;
  }

  // A whole password hash at cost 32: 16 rounds of the schedule.
  const std::string password = "password", salt = PatternBytes(16, 8);
  OracleSchedule hash;
  CopyTables(initial, hash.key);
  // The salt is mixed into the blocks only in this first expansion; in the rounds it takes its
  // turn as a key. The chain is never cleared, neither between expansions nor before the text is
  // encrypted.
  hash.Expand(password, salt);
  for (int round = 0; round < 16; ++round) {
    hash.Expand(password);
    hash.Expand(salt);
  }
  std::string text = "OrpheanBeholderScryDoubt";
  // The 24 bytes are three blocks, encrypted over themselves 64 times, with one chain running
  // through all 192 encryptions.
  for (int pass = 0; pass < 64; ++pass) {
    for (size_t o = 0; o < text.size(); o += 8) {
      BF_LONG block[2];
      std::memcpy(block, text.data() + o, 8);
      hash.Encrypt(block);
      std::memcpy(text.data() + o, block, 8);
    }
  }
  Blowfish cipher;
  const std::string record = HashRecord(cipher.HashPassword(password.c_str(), reinterpret_cast<const uint8_t*>(salt.data()), 32));
  EXPECT_EQ(HexOf(record.substr(18)), HexOf(text));
}

TEST(BlowfishVectors, ChainedEncryptionAndItsReverse) {
  for (const VectorRecord& row : ReadVectors("blowfish.vec", "chain")) {
    SCOPED_TRACE(row.Shown());
    const std::string plain = row.Bytes("plain");
    const std::string encrypted = Keyed(row.Bytes("key"), row.Bytes("iv")).Encrypt(plain);
    EXPECT_EQ(HexOf(encrypted), row.Text("cipher"));
    std::string padded = plain;
    padded.resize(encrypted.size(), '\0');
    // Decryption needs a context of its own, because encrypting has moved the first one's chain
    // past the IV. The zero fill is not removed, hence the comparison with the padded text.
    EXPECT_EQ(HexOf(Keyed(row.Bytes("key"), row.Bytes("iv")).Decrypt(encrypted)), HexOf(padded));
  }
}

TEST(BlowfishVectors, TablesAfterSetKey) {
  const VectorRecord row = ReadVectors("blowfish.vec", "state")[0];
  Keyed keyed(row.Bytes("key"));
  const uint32_t* words = BlowfishTestAccess::Words(keyed.cipher);
  char shown[9];
  for (int i = 0; i < 4; ++i) {
    snprintf(shown, sizeof shown, "%08x", words[i]);
    EXPECT_EQ(shown, row.Text("p" + std::to_string(i)));
  }
  // Word 1041 is the last one the schedule writes, so it depends on all the passes before it.
  snprintf(shown, sizeof shown, "%08x", words[18 + 1023]);
  EXPECT_EQ(shown, row.Text("s3_255"));
}

TEST(BlowfishPasswordHash, MatchesTheVectors) {
  for (const VectorRecord& row : ReadVectors("password_hash.vec", "hash")) {
    SCOPED_TRACE(row.Shown());
    const std::string password = row.Bytes("password"), salt = row.Bytes("salt");
    Blowfish cipher;
    const GStr& text = cipher.HashPassword(password.c_str(), reinterpret_cast<const uint8_t*>(salt.data()), row.Number("cost"));
    EXPECT_EQ(text.str(), row.Text("text"));
    // 42 bytes are 14 groups of three, so Base64 gives 56 characters and needs no padding.
    ASSERT_EQ(text.GetLength(), 56);
    const std::string record = HashRecord(text);
    ASSERT_EQ(record.size(), 42u);
    EXPECT_EQ(record[0], 0);
    // The record holds the cost after clamping: a request for 5 is stored as 32.
    EXPECT_EQ(static_cast<uint8_t>(record[1]), std::max(row.Number("cost"), 32));
    EXPECT_EQ(record.substr(2, 16), salt);
  }
}

TEST(BlowfishPasswordHash, OnlyTheFirst72BytesCount) {
  const uint8_t salt[16] = {1, 2, 3};
  const std::string base(72, 'x');
  Blowfish a, b, c;
  // The schedule takes 18 words of 4 bytes, so byte 73 and whatever follows never reach it.
  const GStr first = a.HashPassword((base + "A").c_str(), salt, 32);
  EXPECT_EQ(first, b.HashPassword((base + "B").c_str(), salt, 32));
  EXPECT_EQ(first, c.HashPassword((base + std::string(5000, 'z')).c_str(), salt, 32));
  Blowfish d;
  // Still 72 bytes, but the last one is now 'y': the limit must not cut off byte 72 itself.
  EXPECT_NE(first, d.HashPassword((base.substr(1) + "y").c_str(), salt, 32));
}

TEST(BlowfishPasswordHash, RoundsDoubleEveryEightStepsOfTheClampedCost) {
  // The count is 2 to the power cost / 8, rounded down, with the cost held to 32 through 255: 81
  // gives 2^10.125, or 1116. The upper limit matters, as 256 would give 2^32, which does not fit
  // the 32-bit result.
  const struct {
    int cost;
    uint32_t rounds;
  } rows[] = {{-7, 16}, {0, 16}, {31, 16}, {32, 16}, {40, 32}, {80, 1024}, {81, 1116}, {128, 65536},
              {255, 3938502375u}, {256, 3938502375u}, {100000, 3938502375u}};
  for (const auto& row : rows) EXPECT_EQ(Blowfish::PasswordRounds(row.cost), row.rounds) << row.cost;
}

TEST(BlowfishPasswordHash, FreshContextsAgreeAndAUsedOneDoesNot) {
  const uint8_t salt[16] = {9};
  Blowfish first, second;
  const GStr text = first.HashPassword("secret", salt, 33);
  EXPECT_EQ(text, second.HashPassword("secret", salt, 33));
  // A hash starts from the chaining value the context holds: the second hash
  // of a context is another text (callers always take a fresh one).
  EXPECT_NE(text, first.HashPassword("secret", salt, 33));
  // A null password counts as an empty one. Each call has its own context, since a used one would
  // give another text anyway.
  Blowfish empty, null;
  EXPECT_EQ(empty.HashPassword("", salt, 32), null.HashPassword(nullptr, salt, 32));
}

TEST(BlowfishEncrypt, PadsWithZerosInPlaceAndIntoAnotherBuffer) {
  const std::string key = "zero fill";
  // One byte: 8 out, the 7 after it taken as zero.
  char separate[8];
  // The fill makes any byte the cipher fails to write show up in the comparison below.
  std::memset(separate, 0x55, sizeof separate);
  EXPECT_EQ(Keyed(key).cipher.Encrypt("\x01", separate, 1), 8);
  // The seven letters lie beyond the given length of 1, so they must be replaced by zeros before
  // the block is encrypted, not mixed into it.
  char in_place[8] = {1, 'G', 'A', 'R', 'B', 'A', 'G', 'E'};
  EXPECT_EQ(Keyed(key).cipher.Encrypt(in_place, in_place, 1), 8);
  EXPECT_EQ(HexOf(std::string(separate, 8)), HexOf(std::string(in_place, 8)));
  EXPECT_EQ(HexOf(Keyed(key).Decrypt(std::string(in_place, 8))), "0100000000000000");

  // Whole blocks add nothing; nothing writes nothing.
  EXPECT_EQ(Keyed(key).Encrypt(std::string(16, 'a')).size(), 16u);
  char untouched[8] = {'k', 'e', 'e', 'p'};
  EXPECT_EQ(Keyed(key).cipher.Encrypt("", untouched, 0), 0);
  EXPECT_EQ(std::string(untouched, 4), "keep");
  for (const auto& [n, padded] : {std::pair{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {600, 600}, {596, 600}}) {
    EXPECT_EQ(Blowfish::PaddedLength(n), padded) << n;
  }
}

TEST(BlowfishEncrypt, TheChainMovesOnSoRepeatsDiffer) {
  Keyed keyed("chain");
  const std::string data = "same data, twice";
  const std::string first = keyed.Encrypt(data), second = keyed.Encrypt(data);
  EXPECT_NE(first, second);
  // Decrypting both in order on one context keyed alike restores both.
  Keyed reader("chain");
  // The order matters: the first block of `second` was chained to the last block of `first`. The
  // text is exactly 16 bytes, so no zero fill comes back with it.
  EXPECT_EQ(reader.Decrypt(first), data);
  EXPECT_EQ(reader.Decrypt(second), data);
}

// The tables hold key material: the destructor wipes them. The object lives
// in a buffer of the test's own, whose bytes stay readable after it is gone.
TEST(BlowfishWipe, TheTablesAreZeroAfterDestruction) {
  alignas(Blowfish) unsigned char storage[sizeof(Blowfish)];
  // Placement new keeps the memory in the test's hands, so the destructor is called by name and
  // there is no delete.
  auto* cipher = new (storage) Blowfish;
  cipher->SetKey("a key to forget", 15);
  uint32_t* words = BlowfishTestAccess::Words(*cipher);
  // Taken while the object is still alive; afterwards only the storage and this offset are used.
  const size_t offset = reinterpret_cast<unsigned char*>(words) - storage;
  cipher->~Blowfish();
  size_t left = 0;
  for (size_t i = 0; i < (18 + 1024) * sizeof(uint32_t); ++i) left += storage[offset + i] != 0;
  EXPECT_EQ(left, 0u);
}

}  // namespace
