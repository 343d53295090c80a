/*
 * Checks a buffer that compresses what is written to it into gzip form and is read back like a
 * plain GDataBuffer. Output is judged by separate decoders, the gzip program for finished streams
 * and python3's zlib for unfinished ones, as well as by its header and trailer bytes. A stream
 * takes writes and flushes until a write with Z_FINISH ends it, and the tests cover what is still
 * accepted after that. Others pin the block sizes, the error raised for a bad level and the limit
 * on the total length.
 */
#include "engine/foundation/buffers/gzipbuffer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "platform/process/process_run.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/raised_error.h"

namespace {

std::string Contents(const GDataBuffer& buffer) {
  std::string out(buffer.GetLength(), '\0');
  buffer.CopyOut(0, out.data(), static_cast<int>(out.size()));
  return out;
}

// The fixed seed gives the same bytes on each run, and they hardly compress.
std::string RandomBytes(size_t length) {
  std::mt19937 generator(14);
  std::string bytes(length, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// The i / 13 shift and the counter keep the words from repeating in a short cycle; the text starts
// "kestro 0once 1section". The last word is cut to give exactly the length asked for.
std::string Text(size_t length) {
  static const char* const words[] = {"kestro ", "delivers ", "every ", "file ", "to ", "its ", "section\n", "once "};
  std::string text;
  for (size_t i = 0; text.size() < length; ++i) text += words[(i * 7 + i / 13) % 8] + std::to_string(i % 1000);
  text.resize(length);
  return text;
}

std::string Compress(int level, const std::string& input, bool byte_by_byte) {
  GZipBuffer buffer(level, static_cast<int>(input.size()));
  if (byte_by_byte) {
    for (char byte : input) buffer.Write(&byte, 1);
  } else {
    buffer.Write(input.data(), static_cast<int>(input.size()));
  }
  // Deflate may hold input back until it is told to finish, so without this call the stream would
  // lack its end and its trailer.
  buffer.Write(nullptr, 0, Z_FINISH);
  return Contents(buffer);
}

uint32_t LittleEndianAt(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // Starts at the highest byte, at + 3, and shifts down to the lowest. The cast to unsigned char
  // keeps bytes from 0x80 up from being sign-extended over the others.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

class GZipBufferTest : public ErrorTestFixture {
 protected:
  // What `gzip -dc` makes of `gz`.
  std::string Gunzip(const std::string& gz) const {
    const platform::ProcessResult gzip = platform::RunProcess({"/bin/gzip", "-dc", dir_.Write("data.gz", gz)}, 60000);
    // A failure comes back as text, so the caller's comparison fails and can show the reason.
    return gzip.Succeeded() ? gzip.output : "gzip failed: " + gzip.output;
  }

  // What python3's zlib inflates from the raw deflate bytes of `gz` so far.
  std::string InflatePartial(const std::string& gz) const {
    // Skips the 10 header bytes, and -15 tells zlib to expect raw deflate data. A decompressobj
    // returns what it has so far, while gzip -dc would fail on a stream without its end.
    const char* script =
        "import sys, zlib\n"
        "data = open(sys.argv[1], 'rb').read()[10:]\n"
        "sys.stdout.buffer.write(zlib.decompressobj(-15).decompress(data))\n";
    const platform::ProcessResult python =
        platform::RunProcess({"/usr/bin/python3", "-c", script, dir_.Write("partial.gz", gz)}, 60000);
    return python.Succeeded() ? python.output : "python3 failed: " + python.output;
  }
};

TEST_F(GZipBufferTest, AbcHasTheFixedHeaderTheInjectedTimeAndItsTrailer) {
  FakeClock clock(2026, 3, 14, 15, 9, 26);
  // Has to be in place before the buffer is made and written, as the header takes its time from
  // this clock.
  ScopedClock use(clock);
  GZipBuffer buffer(-1, 3);
  buffer.Write("abc", 3);
  buffer.Write(nullptr, 0, Z_FINISH);
  const std::string gz = Contents(buffer);

  // 10 header bytes and 8 trailer bytes are the least a gzip stream has; the offsets below rely on
  // them.
  ASSERT_GE(gz.size(), 18u);
  EXPECT_EQ(gz.substr(0, 4), std::string("\x1F\x8B\x08\x00", 4));
  EXPECT_EQ(LittleEndianAt(gz, 4), static_cast<uint32_t>(clock.NowSeconds()));
  EXPECT_EQ(gz.substr(8, 2), std::string("\x00\x0B", 2));  // bytes 9 and 10
  EXPECT_EQ(LittleEndianAt(gz, gz.size() - 8), 0x352441C2u);  // CRC-32 of "abc"
  EXPECT_EQ(gz.substr(gz.size() - 4), std::string("\x03\x00\x00\x00", 4));
  EXPECT_EQ(Gunzip(gz), "abc");
}

struct RoundTrip {
  const char* name;
  // A function instead of a string, so the megabytes are made when a test runs and not when the
  // cases are listed.
  std::string (*input)();
  int level;
};

void PrintTo(const RoundTrip& trip, std::ostream* out) { *out << trip.name << " at level " << trip.level; }

class GZipBufferRoundTripTest : public GZipBufferTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(GZipBufferRoundTripTest, DecodesWithGzipFromOneWriteAndFromOneByteWrites) {
  const std::string input = GetParam().input();
  for (bool byte_by_byte : {false, true}) {
    const std::string gz = Compress(GetParam().level, input, byte_by_byte);
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of input.
    EXPECT_TRUE(Gunzip(gz) == input) << (byte_by_byte ? "1-byte writes" : "one write");
    EXPECT_EQ(LittleEndianAt(gz, gz.size() - 4), input.size());
  }
}

std::vector<RoundTrip> RoundTrips() {
  const std::pair<const char*, std::string (*)()> inputs[] = {
      {"Empty", [] { return std::string(); }},
      {"OneByte", [] { return std::string("x"); }},
      {"RandomMegabyte", [] { return RandomBytes(1 << 20); }},
      {"FiveMegabytesOfText", [] { return Text(5 << 20); }},
  };
  std::vector<RoundTrip> all;
  for (const auto& [name, input] : inputs) {
    for (int level : {-1, 0, 1, 9}) all.push_back({name, input, level});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(InputsAndLevels, GZipBufferRoundTripTest, ::testing::ValuesIn(RoundTrips()),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                           const int level = info.param.level;
                           // Test names allow only letters, digits and underscores, so level -1 is
                           // spelled "Default" to avoid its minus sign.
                           return std::string(info.param.name) + "Level" + (level < 0 ? "Default" : std::to_string(level));
                         });

TEST_F(GZipBufferTest, OutputBlocksAreSizedForTheWrite) {
  GZipBuffer buffer(0, 0);  // level 0 stores: the output is a little larger than the input
  const std::string input = RandomBytes(1 << 20);
  buffer.Write(input.data(), static_cast<int>(input.size()));
  std::vector<int> capacities;
  buffer.ForEachBlock([&](const char*, int, int capacity) { capacities.push_back(capacity); });
  // 4096 from the constructor, then 4096 * ((1 MB / 4 + 4096) / 4096) each.
  ASSERT_GE(capacities.size(), 5u);
  // For 1048576 bytes the size is 262144 + 4096 = 266240, already 65 * 4096. The first block and
  // three of these hold 802816 bytes, less than the stored output, hence at least five blocks.
  EXPECT_EQ(capacities[0], 4096);
  for (size_t i = 1; i < capacities.size(); ++i) EXPECT_EQ(capacities[i], 266240) << i;
}

// A sync flush brings out all pending bytes but leaves the stream open, so each check decodes from
// the start and the final Z_FINISH still yields one valid stream.
TEST_F(GZipBufferTest, ASyncFlushMakesTheBytesSoFarDecodable) {
  GZipBuffer buffer(6, 0);
  buffer.Write("hello, ", 7, Z_SYNC_FLUSH);
  EXPECT_EQ(InflatePartial(Contents(buffer)), "hello, ");
  buffer.Write(nullptr, 0, Z_SYNC_FLUSH);  // nothing pending: zlib's "no progress" is no failure
  const std::string text = Text(100000);
  buffer.Write(text.data(), static_cast<int>(text.size()), Z_SYNC_FLUSH);
  EXPECT_TRUE(InflatePartial(Contents(buffer)) == "hello, " + text);
  buffer.Write("!", 1, Z_FINISH);
  EXPECT_TRUE(Gunzip(Contents(buffer)) == "hello, " + text + "!");
}

TEST_F(GZipBufferTest, FinishingTwiceWritesOneTrailer) {
  GZipBuffer buffer;
  buffer.Write("abc", 3, Z_FINISH);
  const std::string once = Contents(buffer);
  buffer.Write(nullptr, 0, Z_FINISH);
  buffer.Write("", 0, Z_FINISH);
  EXPECT_EQ(Contents(buffer), once);
  EXPECT_EQ(Gunzip(once), "abc");
}

TEST_F(GZipBufferTest, NothingWrittenFinishesAsAnEmptyStream) {
  GZipBuffer buffer;
  buffer.Write(nullptr, 0);  // nothing to compress, nothing to flush
  buffer.Write(nullptr, 0, Z_FINISH);
  EXPECT_EQ(Gunzip(Contents(buffer)), "");
}

// An empty repeat of the finish is accepted, but new data is not. Both flush modes are tried on
// the same buffer, so the first raise must leave it finished and unchanged.
TEST_F(GZipBufferTest, WritingAfterTheFinishRaisesTheStateAssertion) {
  GZipBuffer buffer;
  buffer.Write("abc", 3, Z_FINISH);
  const std::string finished = Contents(buffer);
  for (int flush : {Z_NO_FLUSH, Z_SYNC_FLUSH}) {
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { buffer.Write("more", 4, flush); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetError()->GetCode(), "W001");
    EXPECT_EQ(RaisedAttr(*raised, "expr"), "_state==1");
  }
  EXPECT_EQ(Contents(buffer), finished);
}

TEST_F(GZipBufferTest, AnInvalidLevelRaisesW022ForDeflateInit2) {
  GZipBuffer buffer(42, 100);
  // Level 42 is outside zlib's range of -1 to 9. The constructor accepts it; the error comes with
  // the first write, where deflate is set up, and before any output is added.
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { buffer.Write("abc", 3); });
  ASSERT_NE(raised, nullptr);
  ASSERT_NE(dynamic_cast<GFuncExc*>(raised.get()), nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "W022");
  EXPECT_EQ(RaisedAttr(*raised, "zlibfunc"), "deflateInit2");
  EXPECT_EQ(RaisedAttr(*raised, "errcode"), std::to_string(Z_STREAM_ERROR));
  EXPECT_EQ(raised->GetError()->Attributes().Find("errcode")->kind, ErrorAttribute::Kind::kNumber);
  EXPECT_EQ(RaisedAttr(*raised, "error"), "(no message available)");
  EXPECT_EQ(buffer.GetLength(), 0);
}

// A quarter of the input is rounded up to a multiple of 4096: 100000 / 4 = 25000 gives 7 * 4096 =
// 28672. Zero, negative and tiny sizes still get 4096, and 100000000 stops at the 1 MB block
// limit.
TEST_F(GZipBufferTest, TheFirstBlockIsSizedForAQuarterOfTheExpectedInput) {
  const struct {
    int expected;
    int first_block;
  } cases[] = {{0, 4096}, {-5, 4096}, {1, 4096}, {100000, 28672}, {100000000, 0x100000}};
  for (const auto& c : cases) {
    GZipBuffer buffer(1, c.expected);
    int first = -1;
    buffer.ForEachBlock([&](const char*, int, int capacity) {
      if (first < 0) first = capacity;
    });
    EXPECT_EQ(first, c.first_block) << c.expected;
  }
}

TEST_F(GZipBufferTest, CompressedOutputStopsAtTheTotalLimit) {
  GZipBuffer buffer(0, 0);
  for (int i = 0; i < 2047; ++i) {  // reserved, never touched
    int size = GDataBuffer::MAX_BLOCKSIZE;
    buffer.GetWriteSpace(size);
    buffer.CommitWrite(size);
  }
  // Only 1048575 bytes are left below INT_MAX, and level 0 doesn't shrink its input, so 2 MB can't
  // fit.
  const std::string input = RandomBytes(2 << 20);
  EXPECT_THROW(buffer.Write(input.data(), static_cast<int>(input.size())), std::bad_alloc);
  EXPECT_LE(static_cast<int64_t>(buffer.GetLength()), INT32_MAX);
}

}  // namespace
