/*
 * Checks GMD5 against published digests, against md5sum on generated data, and against itself when
 * one message is fed in pieces. Reading a digest ends the message, so the order of Update and
 * HexDigest calls decides which bytes a digest covers.
 */
#include "engine/foundation/codecs/gmd5.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/process/process_run.h"
#include "tests/fakes/temp_dir.h"

namespace {

std::string Md5Hex(const std::string& data) {
  // The explicit length lets NUL bytes count; -1, as used with literals below, takes the text up
  // to its NUL.
  GMD5 md5(data.data(), static_cast<int>(data.size()));
  return md5.HexDigest();
}

// The digest md5sum computes for the same bytes.
std::string Md5sumOf(const TempDir& dir, const std::string& data) {
  const platform::ProcessResult md5sum = platform::RunProcess({"/usr/bin/md5sum", dir.Write("input", data)}, 30000);
  // The failure text can never equal a digest, so the comparison fails and shows what md5sum
  // printed.
  if (!md5sum.Succeeded()) return "md5sum failed: " + md5sum.output;
  return md5sum.output.substr(0, 32);
}

TEST(GMD5Test, Rfc1321Suite) {
  const struct {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    GMD5 md5(c.input, -1);
    EXPECT_STREQ(md5.HexDigest(), c.digest) << '"' << c.input << '"';
  }
}

TEST(GMD5Test, AgreesWithMd5sumAcrossBlockBoundaries) {
  TempDir dir;
  std::string megabyte(1 << 20, '\0');
  // i * 131 alone would repeat every 256 bytes; the i / 7 term shifts the pattern, so that 64-byte
  // blocks differ further on.
  for (size_t i = 0; i < megabyte.size(); ++i) megabyte[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  // Padding needs one byte plus an 8-byte length: 55 bytes still fit one 64-byte block, 56 spill
  // into a second. 119 and 120 are the same edge one block later.
  for (size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 1000, 1 << 20}) {
    const std::string data = megabyte.substr(0, length);
    EXPECT_EQ(Md5Hex(data), Md5sumOf(dir, data)) << length << " bytes";
  }
}

TEST(GMD5Test, SplitFeedingEqualsWholeFeeding) {
  GMD5 split;
  split.Update("a", -1);
  split.Update("bc", 2);
  EXPECT_STREQ(split.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");

  // Pieces that straddle the 64-byte block in every way.
  std::string data(300, 'x');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
  for (int piece : {1, 7, 63, 64, 65}) {
    GMD5 md5;
    for (size_t pos = 0; pos < data.size(); pos += piece) {
      // The last piece is cut to what is left: 300 bytes in pieces of 7 end with one of 6.
      md5.Update(data.data() + pos, static_cast<int>(std::min<size_t>(piece, data.size() - pos)));
    }
    EXPECT_EQ(std::string(md5.HexDigest()), Md5Hex(data)) << "pieces of " << piece;
  }
}

TEST(GMD5Test, EachDigestStartsANewMessage) {
  GMD5 md5("abc", -1);
  EXPECT_STREQ(md5.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
  // Nothing was fed since the last digest, so this is the digest of the empty message.
  EXPECT_STREQ(md5.HexDigest(), "d41d8cd98f00b204e9800998ecf8427e");
  md5.Update("a", 1);
  EXPECT_STREQ(md5.HexDigest(), "0cc175b9c0f1b6a831c399e269772661");
}

TEST(GMD5Test, RawDigestHoldsTheSameBytes) {
  GMD5 md5("abc", -1);
  const unsigned char* raw = md5.Digest();
  const unsigned char expected[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                      0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw), 16), std::string(reinterpret_cast<const char*>(expected), 16));
  // Index 16 lies just past the digest, so the buffer Digest returns has to be longer than 16
  // bytes.
  EXPECT_EQ(raw[16], 0) << "the rest of the result buffer is cleared";
}

TEST(GMD5Test, NullDataFeedsNothing) {
  GMD5 md5(nullptr, -1);
  md5.Update(nullptr, 5);
  EXPECT_STREQ(md5.HexDigest(), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
