// The digests, their context values, random bytes, the engine's Blowfish
// values and raw RSA, against values made independently
// (make_crypt_vectors.py: hashlib and models checked against it; Python's
// pow) and the Blowfish value of the cipher's own reference table.
#include <string>

#include "tests/engine/funcs/crypt/crypt_stage.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/hex_text.h"

namespace {

// Compares the crypt functions with fixed vectors, either as rows of script expressions or, where
// the layout matters, as the hexadecimal form of the raw result. Inputs with zero bytes or of
// exact lengths are set as variables first. A digest context is an ordinary binary value passed
// from init through add to final, so a script can keep it and go on from it twice. Blowfish values
// contain the time, so tests that depend on it install a fake clock before they encrypt.
class CryptFunctions : public CryptStage {};

// 90 characters, so a digest with 64-byte blocks processes one block and keeps 26 bytes pending.
const char kFox[] = "The quick brown fox jumps over the lazy dog. The quick brown fox jumps over the lazy dog. ";

TEST_F(CryptFunctions, DigestsOfTextsAndBinaries) {
  // The 256 byte values, starting with zero: a function that stopped at a zero byte would give the
  // digest of the empty message.
  std::string all_bytes;
  for (int i = 0; i < 256; ++i) all_bytes += static_cast<char>(i);
  SetBinary("all", all_bytes);
  SetText("fox", kFox);
  const FunctionCase rows[] = {
      {"", "crypt::md5_hash(\"abc\")", "string 900150983cd24fb0d6963f7d28e17f72"},
      {"", "crypt::sha1_hash(\"abc\")", "string a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "crypt::sha256_hash(\"abc\")", "string ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "crypt::md5_hash(all)", "string e2c865db4162bed963bfaa9ef6ac18f0"},
      {"", "crypt::sha1_hash(all)", "string 4916d6bdb7f78e6803698cab32d1586ea457dfc8"},
      {"", "crypt::sha256_hash(all)", "string 40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880"},
      {"", "crypt::MD5_Hash(fox)", "string 3db4408fe73eb3a3d019013a833c5352"},
      {"", "crypt::md5_hash(\"\")", "string d41d8cd98f00b204e9800998ecf8427e"},
      // A string counts up to its first zero byte, a binary value whole.
      {"", "crypt::sha256_hash((binary)\"abc\")", "string ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  RunRows(rows);
}

TEST_F(CryptFunctions, ContextsContinueAndHaveTheirLayout) {
  SetText("fox", kFox);
  // The text is split at 70, past the first 64-byte block, so the second part continues a partly
  // filled buffer. The 200 bytes are 88 for an MD5 context and 112 for a SHA-256 one.
  const FunctionCase rows[] = {
      {"", "crypt::md5_final(crypt::md5_init())", "string d41d8cd98f00b204e9800998ecf8427e"},
      {"", "crypt::sha256_final(crypt::sha256_add(crypt::sha256_add(crypt::sha256_init(), \"ab\"), \"c\"))",
       "string ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "crypt::md5_final(crypt::md5_add(crypt::md5_add(crypt::md5_init(), substr(fox, 0, 70)), substr(fox, 70)))",
       "string 3db4408fe73eb3a3d019013a833c5352"},
      {"c = crypt::sha256_init();", "crypt::sha256_final(crypt::sha256_add(c, (binary)\"abc\")) == crypt::sha256_hash(\"abc\")",
       "bool true"},
      // The argument is not changed: c is still the empty message's context.
      {"", "crypt::sha256_final(c)", "string e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"", "length(crypt::md5_init()) + length(crypt::sha256_init())", "number/0 200"},
  };
  RunRows(rows);
  // The state words are stored lowest byte first: 67e6096a in the SHA-256 value below is the word
  // 0x6a09e667. After the state the fresh context is all zeros.
  EXPECT_EQ(HexOf(BytesOf("crypt::md5_init()")), "0123456789abcdeffedcba9876543210" + std::string(144, '0'));
  EXPECT_EQ(HexOf(BytesOf("crypt::sha256_init()")),
            "67e6096a85ae67bb72f36e3c3af54fa57f520e518c68059babd9831f19cde05b" + std::string(160, '0'));
  // State, length in bits and the 26 pending bytes after one whole block.
  EXPECT_EQ(HexOf(BytesOf("crypt::md5_add(crypt::md5_init(), fox)")).substr(0, 100),
            "ad86356c352b0c801b3fc0520bdec324d002000000000000206a756d7073206f76657220746865206c617a7920646f672e20");
  // 132 digits are 66 bytes: 32 of state, 8 of length and 26 pending. The length is 90 * 8 = 720 =
  // 0x2D0 bits, stored as d0 02.
  EXPECT_EQ(HexOf(BytesOf("crypt::sha256_add(crypt::sha256_init(), fox)")).substr(0, 132),
            "ae0c005c5219d28e2242348a61db5ac794878c7aa0dabcfca15f9985fc535732d002000000000000206a756d7073206f7665722074"
            "6865206c617a7920646f672e20");
}

TEST_F(CryptFunctions, ContextsOfAnotherSizeOrTypeAreInvalid) {
  // One byte short of a SHA-256 context. The next value has the right size for MD5 but is given to
  // SHA-256.
  SetBinary("short", std::string(111, '\0'));
  SetBinary("md5_sized", std::string(88, '\0'));
  const FunctionCase rows[] = {
      {"", "crypt::sha256_add(short, \"x\")", "!S054 func=crypt::sha256_add"},
      {"", "crypt::sha256_final(md5_sized)", "!S054 func=crypt::sha256_final"},
      {"", "crypt::md5_add(\"a string\", \"x\")", "!S054 func=crypt::md5_add"},
      {"", "crypt::md5_final(substr(crypt::md5_init(), 1))", "!S054 func=crypt::md5_final"},
      {"", "crypt::md5_final(1)", "!S054 func=crypt::md5_final"},
  };
  RunRows(rows);
}

TEST_F(CryptFunctions, RandomBytesAreClampedToTheirRange) {
  // The count loses its fraction and is held between 0 and 1048576 (2^20). Below the range the
  // result is empty but still binary. Two equal draws of 32 bytes are too unlikely to matter.
  const FunctionCase rows[] = {
      {"", "length(crypt::genrandom(-5))", "number/0 0"},
      {"", "typeof(crypt::genrandom(-5))", "string binary"},
      {"", "length(crypt::genrandom(16.9))", "number/0 16"},
      {"", "length(crypt::genrandom(2000000))", "number/0 1048576"},
      {"", "crypt::genrandom(32) == crypt::genrandom(32)", "bool false"},
  };
  RunRows(rows);
}

TEST_F(CryptFunctions, BlowfishValueHasItsClearHeaderAndTheReferenceCiphertext) {
  // The clock counts microseconds, so this is second 0x12345678, whose bytes can be recognised in
  // the header.
  FakeClock clock(int64_t{0x12345678} * 1000000);
  ScopedClock use(clock);
  // The clear header is the length 11 (0b000000) and the time (78563412), both lowest byte first.
  // The 11 bytes are filled up to two 8-byte blocks, which makes 24 bytes in all.
  EXPECT_EQ(HexOf(BytesOf("crypt::blowfish_encrypt(\"hello world\", \"secretkey\")")),
            "0b000000785634128c675aaea5df42e7c75962de8baa9e45");
  // The last row needs v from the first. An empty text gives the 8-byte header alone, and 8 bytes
  // give 16: a full block gets no further one.
  const FunctionCase rows[] = {
      {"v = crypt::blowfish_encrypt((binary)\"hello world\", (binary)\"secretkey\");",
       "crypt::blowfish_decrypt(v, \"secretkey\")", "binary hello world"},
      {"", "length(crypt::blowfish_encrypt(\"\", \"abcd\"))", "number/0 8"},
      {"", "crypt::blowfish_decrypt(crypt::blowfish_encrypt(\"\", \"abcd\"), \"abcd\")", "binary "},
      {"", "length(crypt::blowfish_encrypt(\"12345678\", \"abcd\"))", "number/0 16"},
      // A wrong key is not noticed: bytes of the stored length come back.
      {"", "length(crypt::blowfish_decrypt(v, \"otherkey\"))", "number/0 11"},
  };
  RunRows(rows);
}

TEST_F(CryptFunctions, BlowfishKeysAndDamagedValuesAreRefused) {
  // Long enough for the header, but the 4 bytes after it are no whole block.
  SetBinary("twelve", std::string(12, 'x'));
  // Keys may have 4 to 56 bytes; both ends are tried on either side.
  SetText("k57", std::string(57, 'k'));
  SetText("k56", std::string(56, 'k'));
  // Stated length 17, but only 8 bytes follow the header.
  SetBinary("overstated", std::string("\x11\x00\x00\x00\x01\x02\x03\x04", 8) + std::string(8, 'y'));
  // The value twelve with a key of 3 bytes gives W023, not W026: the key is checked before the
  // value.
  const FunctionCase rows[] = {
      {"", "crypt::blowfish_encrypt(\"data\", \"abc\")", "!W023 func=crypt::blowfish_encrypt"},
      {"", "crypt::blowfish_encrypt(\"data\", k57)", "!W023 func=crypt::blowfish_encrypt"},
      {"", "crypt::blowfish_decrypt(twelve, \"abc\")", "!W023 func=crypt::blowfish_decrypt"},
      {"", "crypt::blowfish_decrypt(crypt::blowfish_encrypt(\"x\", \"abcd\"), \"abcd\")", "binary x"},
      {"", "crypt::blowfish_decrypt(crypt::blowfish_encrypt(\"x\", k56), k56)", "binary x"},
      {"", "crypt::blowfish_decrypt(twelve, \"abcd\")", "!W026 func=crypt::blowfish_decrypt"},
      {"", "crypt::blowfish_decrypt(\"\", \"abcd\")", "!W026 func=crypt::blowfish_decrypt"},
      {"", "crypt::blowfish_decrypt(overstated, \"abcd\")", "!W026 func=crypt::blowfish_decrypt"},
  };
  RunRows(rows);
}

TEST_F(CryptFunctions, BlowfishValuesOfTwoSecondsDifferAndBothDecrypt) {
  FakeClock clock(int64_t{1700000000} * 1000000);
  ScopedClock use(clock);
  // Encrypted in the first second; b follows after the clock has moved.
  stage::RunSetup(stage_, "a = crypt::blowfish_encrypt(\"same\", \"samekey\");");
  // A full second, because the header holds whole seconds and a smaller step could leave both
  // values equal.
  clock.AdvanceMs(1000);
  const FunctionCase rows[] = {
      {"b = crypt::blowfish_encrypt(\"same\", \"samekey\");", "a == b", "bool false"},
      {"", "crypt::blowfish_decrypt(a, \"samekey\") == crypt::blowfish_decrypt(b, \"samekey\")", "bool true"},
      {"", "crypt::blowfish_decrypt(b, \"samekey\")", "binary same"},
  };
  RunRows(rows);
}

std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST_F(CryptFunctions, RawRsaMatchesPythonsPowAndLeavesItsArguments) {
  // 128 digits, a 512-bit modulus, odd because it ends in d.
  const std::string modulus = std::string(127, 'c') + "d";
  SetBinary("n", FromHex(modulus));
  SetBinary("n_padded", FromHex("0000" + modulus));
  // 64 bytes, as long as the modulus, and below it because 0x5a is less than 0xcc.
  SetBinary("data", FromHex(Repeated("5a", 64)));
  SetBinary("e65537", FromHex("010001"));
  SetBinary("e3", FromHex("03"));
  EXPECT_EQ(HexOf(BytesOf("crypt::raw_rsa(data, n, e65537)")),
            "ca46169e5419a1dc0e32a0ef23f32e28eb42838fbc395746653e82f48edefb08be4ea69184a77a3ccb48f86d5655c55643eaa69c7e2a6e"
            "3fd648c846a1132235");
  // Leading zero bytes of N do not count towards the key length.
  EXPECT_EQ(HexOf(BytesOf("crypt::raw_rsa(data, n_padded, e3)")),
            "aa4cd8ce2cf526c1c6340b4bf609866cbc759824197840720d117f56974154d1b807c0e36f64c38bbd585ccaa1e28ca01d03530c2eba"
            "b00ed708a3a815ed2dd8");
  // Read again after both calls: the arithmetic must not have been done in the script's own
  // values.
  EXPECT_EQ(HexOf(BytesOf("data")), Repeated("5a", 64));
  EXPECT_EQ(HexOf(BytesOf("n")), modulus);
}

TEST_F(CryptFunctions, RawRsaChecksItsBoundsFirst) {
  SetBinary("n", FromHex(std::string(127, 'c') + "d"));
  SetBinary("n_even", FromHex(std::string(127, 'c') + "c"));
  // 32 digits starting with 7, whose top bit is clear: 127 bits.
  SetBinary("n_127_bits", FromHex("7" + std::string(30, 'c') + "d"));
  SetBinary("n_4104_bits", FromHex("ff" + std::string(1024, 'c') + "d"));
  SetBinary("e", FromHex("010001"));
  SetBinary("e_even", FromHex("010000"));
  SetBinary("e_one", FromHex("01"));
  // 2^64 + 1, which is odd and one bit too long.
  SetBinary("e_65_bits", FromHex("010000000000000001"));
  SetBinary("short", std::string(63, 'x'));
  // Equal to n, the smallest value that is too large; its length is right, so the size check does
  // not catch it.
  SetBinary("not_below_n", FromHex(std::string(127, 'c') + "d"));
  // The rows with a bad modulus or exponent also use data of the wrong length, yet expect W023:
  // the key is checked before the length. The last row passes both checks and fails on the value
  // alone.
  const FunctionCase rows[] = {
      {"", "crypt::raw_rsa(short, n, e)", "!W027 func=crypt::raw_rsa; datalen=63; keylen=64"},
      {"", "crypt::raw_rsa(short, n_even, e)", "!W023 func=crypt::raw_rsa"},
      {"", "crypt::raw_rsa(short, n_127_bits, e)", "!W023 func=crypt::raw_rsa"},
      {"", "crypt::raw_rsa(short, n_4104_bits, e)", "!W023 func=crypt::raw_rsa"},
      {"", "crypt::raw_rsa(short, n, e_even)", "!W023 func=crypt::raw_rsa"},
      {"", "crypt::raw_rsa(short, n, e_one)", "!W023 func=crypt::raw_rsa"},
      {"", "crypt::raw_rsa(short, n, e_65_bits)", "!W023 func=crypt::raw_rsa"},
      {"", "crypt::raw_rsa(not_below_n, n, e)", "!W028 func=crypt::raw_rsa; error=-17028"},
  };
  RunRows(rows);
}

}  // namespace
