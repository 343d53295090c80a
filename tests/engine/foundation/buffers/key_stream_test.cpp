#include "engine/foundation/buffers/key_stream.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <istream>
#include <string>

#include "engine/foundation/buffers/cstreambuf.h"
#include "engine/foundation/buffers/data_file_writer.h"
#include "engine/foundation/codecs/gmd5.h"
#include "tests/fakes/hex_text.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Frozen: files already written depend on these bytes. The hex was computed
// apart from this code (hashlib.md5 in python3) from the rule in key_stream.h.
constexpr char kKey[] = "Kestro test key, 38 characters long!!\n";
constexpr char kPlain[] = "The quick brown fox jumps over the lazy!";
constexpr char kScrambledHex[] =
    "cc3630c9edb470d1cb092dd180333604b4df6c0e01d8c9b92dbdfabcc1a68cd2beb6f88dd012c04a";

KeyStream KeyedStream() {
  GMD5 digest(kKey, -1);
  return KeyStream(digest.Digest());
}

TEST(KeyStreamTest, TheKeyStreamIsFrozen) {
  ASSERT_EQ(sizeof kKey - 1, 38u);
  ASSERT_EQ(sizeof kPlain - 1, 40u);
  std::string bytes(kPlain);
  KeyStream stream = KeyedStream();
  stream.Apply(bytes.data(), bytes.size());
  EXPECT_EQ(HexOf(bytes), kScrambledHex);
  EXPECT_EQ(stream.Position(), 40u);
}

TEST(KeyStreamTest, PiecesAndRewindsMeetTheSameKeyBytes) {
  std::string bytes(kPlain);
  KeyStream stream = KeyedStream();
  stream.Apply(bytes.data(), 7);
  stream.Apply(bytes.data() + 7, 20);  // across a block boundary
  stream.Apply(bytes.data() + 27, 13);
  EXPECT_EQ(HexOf(bytes), kScrambledHex);

  stream.Rewind(21);  // bytes 19..39 again: descrambled back to the text
  stream.Apply(bytes.data() + 19, 21);
  EXPECT_EQ(bytes.substr(19), std::string(kPlain).substr(19));
}

TEST(KeyStreamTest, WriterAndReaderUseTheFrozenRule) {
  TempDir dir;
  const std::string path = dir / "scrambled";
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    DataFileWriter writer(fd);
    writer.AddKey(kKey);
    writer.StartScramble();
    writer.Write(kPlain, 40);
    writer.Close();
    close(fd);
  }
  EXPECT_EQ(HexOf(ReadFile(path)), kScrambledHex);

  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    cstreambuf buffer(fd);
    std::istream in(&buffer);
    buffer.AddKey(kKey, 20);  // in two pieces: the digest is of all the key text
    buffer.AddKey(kKey + 20);
    buffer.StartDecipher();
    std::string text(40, '\0');
    in.read(text.data(), 40);
    EXPECT_EQ(text, kPlain);
  }
  close(fd);
}

}  // namespace
