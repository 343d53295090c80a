/*
 * Checks a stream buffer over a file descriptor that reads ahead and can switch in the middle of a
 * file from plain bytes to descrambling, and from there to inflating. Produce writes a data file
 * with DataFileWriter, and OpenDataFile reads it back through a std::istream. Both sides have to
 * add the same key bytes before the body starts, so reading goes ReadHeader, StartDecipher,
 * StartInflate for a deflated body, and Close before a plain tail. Damaged bodies, plain writes
 * and descriptors that refuse to write or seek are covered too, with failures expected as
 * GFatalExc.
 */
#include "engine/foundation/buffers/cstreambuf.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <istream>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "engine/foundation/buffers/data_file_writer.h"
#include "platform/base/unique_fd.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/fakes/raised_error.h"

namespace {

constexpr char kFixedKey[] = "Kestro test key, 38 characters long!!\n";
// ReadHeader takes exactly three lines, so the header has to keep three. It is 21 + 20 + 11 = 52
// bytes long; with "27@" after it the body starts at offset 55.
constexpr char kHeader[] = "Packaged application\nbuilt for the tests\nthird line\n";

std::string RandomBytes(size_t length, unsigned seed = 14) {
  std::mt19937 generator(seed);
  std::string bytes(length, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// The form the data-file reader meets: plain header lines and "<version>@",
// then a scrambled (and, unless `deflate` is false, deflated) body, then plain.
struct DataFile {
  std::string version = "27";
  std::string body;
  bool deflate = true;
  std::string tail = "TAIL-BYTES\n";
};

void Produce(const std::string& path, const DataFile& file) {
  platform::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  ASSERT_TRUE(fd);
  DataFileWriter writer(fd.get());
  writer.AddKey(kFixedKey);
  // Added here in one piece but by the reader line by line. Both give the same key because the
  // bytes and their order are the same.
  writer.AddKey(kHeader);
  writer.Write(kHeader, sizeof kHeader - 1);
  writer.Write((file.version + "@").data(), file.version.size() + 1);
  // Started before the deflating, so the body is deflated first and scrambled last; the reader has
  // to descramble before it inflates.
  writer.StartScramble();
  if (file.deflate) writer.StartDeflate();
  writer.Write(file.body.data(), file.body.size());
  writer.Close();
  writer.Write(file.tail.data(), file.tail.size());
}

// A data file open for reading through a std::istream, as its reader does.
struct OpenDataFile {
  explicit OpenDataFile(const std::string& path) : fd(open(path.c_str(), O_RDONLY)), buffer(fd.get()), in(&buffer) {
    in.exceptions(std::ios::badbit);
  }

  // Reads the header lines into the key digest and "<version>@"; returns the version.
  int ReadHeader() {
    buffer.AddKey(kFixedKey);
    std::string line;
    for (int i = 0; i < 3; ++i) {
      std::getline(in, line);
      // getline drops the newline, but the key includes it.
      line += '\n';
      buffer.AddKey(line.c_str());
    }
    int version = 0;
    in >> version;
    // Reading the number stops in front of the '@'. Taking it here makes the next byte the first
    // of the body, which is where StartDecipher has to begin.
    EXPECT_EQ(in.get(), '@');
    return version;
  }

  // Through istream::read, which hands the buffer's exceptions on only
  // because the stream asks for them.
  std::string ReadAll() {
    // A short last chunk sets failbit but has a gcount above 0, so it is kept; the read after it
    // gets nothing and ends the loop. 12000 bytes come as 5000, 5000 and 2000. The stream is left
    // failed, and a caller who reads on has to clear it.
    std::string all;
    char chunk[5000];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) all.append(chunk, in.gcount());
    return all;
  }

  off_t FilePosition() const { return lseek(fd.get(), 0, SEEK_CUR); }

  platform::UniqueFd fd;
  cstreambuf buffer;
  std::istream in;
};

void ExpectInflateFailure(const GFatalExc* raised, const std::string& what) {
  ASSERT_NE(raised, nullptr) << what;
  EXPECT_EQ(raised->GetError()->GetCode(), "W001") << what;
  EXPECT_EQ(RaisedAttr(*raised, "expr"), "err==Z_OK || err==Z_STREAM_END") << what;
  EXPECT_EQ(RaisedAttr(*raised, "location").substr(0, 8), "cstream:") << what;
}

class CStreamBufTest : public ErrorTestFixture {
 protected:
  std::string path_ = dir_ / "application.wad";
};

TEST_F(CStreamBufTest, BothSwitchesTakeEffectRightAfterTheAtSignDespiteReadAhead) {
  DataFile file;
  // Random bytes hardly deflate while the run of z shrinks to almost nothing, so inflating meets
  // both much input and much output from little input.
  file.body = RandomBytes(300000) + std::string(200000, 'z');
  Produce(path_, file);

  OpenDataFile data(path_);
  EXPECT_EQ(data.ReadHeader(), 27);
  EXPECT_EQ(data.FilePosition(), cstreambuf::kBufferSize);  // the header came with 8 KB read ahead
  data.buffer.StartDecipher();
  EXPECT_EQ(data.FilePosition(), static_cast<off_t>(sizeof kHeader - 1 + 3));  // given back up to the '@'
  data.buffer.StartInflate();
  EXPECT_TRUE(data.ReadAll() == file.body);

  // Reading ended at the end of the zlib stream; what follows is read plain.
  data.in.clear();
  data.buffer.Close();
  std::string tail;
  std::getline(data.in, tail);
  EXPECT_EQ(tail + "\n", file.tail);
  EXPECT_EQ(data.in.get(), std::char_traits<char>::eof());
}

TEST_F(CStreamBufTest, TheVersion20FormReadsItsPlainTailExactly) {
  DataFile file;
  file.version = "20";
  file.deflate = false;
  file.body = RandomBytes(20001);
  file.tail = "\x01--WAD::END--\n";
  Produce(path_, file);

  OpenDataFile data(path_);
  EXPECT_EQ(data.ReadHeader(), 20);
  data.buffer.StartDecipher();
  std::string body(file.body.size(), '\0');
  // Without deflate nothing marks the end of the body, so the reader has to know its length and
  // take exactly that much.
  data.in.read(body.data(), body.size());
  EXPECT_TRUE(body == file.body);
  data.buffer.Close();  // the buffer had read and descrambled into the tail
  data.in.get();
  std::string marker;
  std::getline(data.in, marker);
  EXPECT_EQ(marker, "--WAD::END--");
  EXPECT_EQ(data.in.get(), std::char_traits<char>::eof());
}

TEST_F(CStreamBufTest, BodiesAroundTheBufferSizeReadBackWhole) {
  for (size_t size : {0, 8191, 8192, 8193, 1 << 20}) {
    for (bool deflate : {true, false}) {
      DataFile file;
      file.body = RandomBytes(size, static_cast<unsigned>(size));
      file.deflate = deflate;
      Produce(path_, file);

      OpenDataFile data(path_);
      data.ReadHeader();
      data.buffer.StartDecipher();
      if (deflate) data.buffer.StartInflate();
      std::string body(size, '\0');
      data.in.read(body.data(), size);
      EXPECT_TRUE(body == file.body) << size << (deflate ? " inflated" : " descrambled");
      // The reader goes on to the end of the zlib stream before it leaves it.
      if (deflate) {
        EXPECT_EQ(data.in.peek(), std::char_traits<char>::eof());
        data.in.clear();
      }
      data.buffer.Close();
      EXPECT_EQ(data.ReadAll(), file.tail) << size << (deflate ? " inflated" : " descrambled");
    }
  }
}

TEST_F(CStreamBufTest, ASyncInTheMiddleKeepsEveryByteOnItsOwnKeyByte) {
  for (bool deflate : {true, false}) {
    DataFile file;
    file.body = RandomBytes(50000);
    file.deflate = deflate;
    // Without deflate ReadAll descrambles everything up to the end of the file, so a plain tail
    // would come out garbled.
    file.tail = "";
    Produce(path_, file);

    OpenDataFile data(path_);
    data.ReadHeader();
    data.buffer.StartDecipher();
    if (deflate) data.buffer.StartInflate();
    std::string first(1000, '\0');
    data.in.read(first.data(), first.size());
    data.buffer.pubsync();
    if (!deflate) {
      // 52 + 3 + 1000 = 1055: the sync gave the read-ahead back to the file, and the key position
      // has to go back with it. For the deflated form 1000 inflated bytes correspond to no offset
      // known here.
      EXPECT_EQ(data.FilePosition(), static_cast<off_t>(sizeof kHeader - 1 + 3 + 1000));
    }
    EXPECT_TRUE(first + data.ReadAll() == file.body) << (deflate ? "inflated" : "descrambled");
  }
}

TEST_F(CStreamBufTest, AFlippedOrCutBodyRaisesW001AndNeverLoops) {
  DataFile file;
  file.body = RandomBytes(30000) + std::string(30000, 'a');
  file.tail = "";
  Produce(path_, file);
  const std::string good = ReadFile(path_);
  const size_t body_start = sizeof kHeader - 1 + 3;

  // Deflate stores the random part nearly as it is, so a flip 1000 bytes in breaks no structure
  // and shows only at the checksum, once the whole stream is read. As the tail is empty, the
  // file's last byte belongs to that checksum.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"flipped zlib header", good.substr(0, body_start) + char(good[body_start] ^ 0x20) + good.substr(body_start + 1)},
      {"flipped stored byte", good.substr(0, body_start + 1000) + char(good[body_start + 1000] ^ 1) +
                                  good.substr(body_start + 1001)},
      {"flipped checksum", good.substr(0, good.size() - 1) + char(good.back() ^ 0x80)},
      {"no body", good.substr(0, body_start)},
      {"cut in the middle", good.substr(0, body_start + 20000)},
      {"cut in the checksum", good.substr(0, good.size() - 1)},
  };
  for (const auto& c : cases) {
    const std::string path = dir_.Write("damaged.wad", c.bytes);
    OpenDataFile data(path);
    data.ReadHeader();
    data.buffer.StartDecipher();
    data.buffer.StartInflate();
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { data.ReadAll(); });
    ExpectInflateFailure(raised.get(), c.what);
  }
}

TEST_F(CStreamBufTest, WritesPassThroughUnchanged) {
  const std::string bytes = RandomBytes(20000);
  {
    platform::UniqueFd fd(open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    cstreambuf buffer(fd.get());
    std::ostream out(&buffer);
    out.exceptions(std::ios::badbit);
    out.write(bytes.data(), 100);
    out.flush();
    EXPECT_EQ(lseek(fd.get(), 0, SEEK_CUR), 100);
    // This is more than the buffer holds. What remains in it is written when the scope ends: the
    // buffer is destroyed before the descriptor, and both before the file is read.
    out.write(bytes.data() + 100, bytes.size() - 100);
  }
  EXPECT_TRUE(ReadFile(path_) == bytes);
}

TEST_F(CStreamBufTest, WritingToAFullDeviceRaisesW017) {
  platform::UniqueFd fd(open("/dev/full", O_WRONLY));
  ASSERT_TRUE(fd);
  {
    // The three bytes wait in the buffer until its destructor writes them, and an exception
    // leaving a destructor would normally end the program.
    cstreambuf unflushed(fd.get());
    unflushed.sputn("abc", 3);
  }  // the failure at the end is reported, not thrown
  EXPECT_NE(ErrorLog().find("W017"), std::string::npos);
  // 10 bytes fit the buffer and reach the device only at the flush; 20000 are more than it holds.
  for (size_t size : {10, 20000}) {
    cstreambuf buffer(fd.get());
    std::ostream out(&buffer);
    out.exceptions(std::ios::badbit);
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] {
      out.write(std::string(size, 'x').data(), size);
      out.flush();
    });
    ASSERT_NE(raised, nullptr) << size;
    EXPECT_EQ(raised->GetError()->GetCode(), "W017");
    EXPECT_EQ(RaisedAttr(*raised, "winfunc"), "_write");
    EXPECT_EQ(RaisedAttr(*raised, "resultcode"), "0x70");  // ERROR_DISK_FULL
    EXPECT_EQ(RaisedAttr(*raised, "location").substr(0, 8), "cstream:");
  }
}

TEST_F(CStreamBufTest, GivingBackReadAheadOnAPipeRaisesW017) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  platform::UniqueFd read_end(ends[0]);
  platform::UniqueFd write_end(ends[1]);
  ASSERT_EQ(write(write_end.get(), "first\nsecond\n", 13), 13);
  cstreambuf buffer(read_end.get());
  std::istream in(&buffer);
  std::string line;
  // The buffer takes in both lines, so 7 bytes of read-ahead remain. StartDecipher has to seek
  // back over them, which a pipe does not allow.
  std::getline(in, line);
  EXPECT_EQ(line, "first");
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { buffer.StartDecipher(); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "W017");
  EXPECT_EQ(RaisedAttr(*raised, "winfunc"), "_lseek");
}

}  // namespace
