/*
 * Checks that padding brings an error body above 512 bytes with whole lines of 63 spaces and a
 * line feed, for plain and for gzip output.
 */
#include "engine/core/response/error_padding.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "engine/foundation/buffers/gzipbuffer.h"
#include "tests/fakes/http_body_decoding.h"

namespace {

std::string Contents(const GDataBuffer& buffer) {
  std::string bytes(buffer.GetLength(), '\0');
  buffer.CopyOut(0, bytes.data(), buffer.GetLength());
  return bytes;
}

const std::string kLine = std::string(63, ' ') + "\n";

TEST(ErrorPadding, PlainBodyGrowsPast512InWholeLines) {
  struct Case {
    int body;
    int64_t sent;
    int lines;
  };
  // Bytes already sent count towards the limit, and exactly 512 is not enough. A body of 100 takes
  // 7 lines, as 100 + 6 * 64 is 484 and one more gives 548; with 400 sent before it, one line
  // gives 564.
  const Case cases[] = {{100, 0, 7}, {0, 0, 9}, {512, 0, 1}, {513, 0, 0}, {100, 400, 1}, {0, 600, 0}};
  for (const Case& c : cases) {
    GDataBuffer buffer;
    const std::string body(c.body, 'x');
    buffer.Write(body.data(), c.body);
    PadErrorBody(buffer, c.sent);
    std::string expected = body;
    for (int i = 0; i < c.lines; ++i) expected += kLine;
    EXPECT_EQ(Contents(buffer), expected) << c.body << " after " << c.sent;
  }
}

TEST(ErrorPadding, CompressedBodyGrowsPast512AndStillInflatesToTheLines) {
  GZipBuffer buffer(1);
  const std::string body(100, 'x');
  buffer.Write(body.data(), 100);
  PadErrorBody(buffer, 0);
  EXPECT_GT(buffer.GetLength(), 512);
  // Padding leaves the gzip stream open, so it has to be finished before it can be inflated.
  buffer.Write(nullptr, 0, Z_FINISH);
  const std::string plain = Gunzip(Contents(buffer));
  ASSERT_GT(plain.size(), 100u);
  EXPECT_EQ(plain.substr(0, 100), body);
  EXPECT_EQ((plain.size() - 100) % 64, 0u);
  EXPECT_EQ(plain.find_first_not_of(' ', 100), 163u);  // the first line's LF
}

}  // namespace
