// The framing of whole responses: every combination of protocol, encoding,
// body size, explicit flush, entity tags, trailers and method.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/foundation/codecs/gmd5.h"
#include "tests/engine/core/response/output_exchange.h"
#include "tests/fakes/logged_test_environment.h"

namespace {

// Letters in no simple order: gzip shrinks them, but not to nothing.
std::string Body(size_t size) {
  std::string body(size, ' ');
  uint32_t state = 12345;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245 + 12345;
    body[i] = static_cast<char>('a' + (state >> 16) % 26);
  }
  return body;
}

struct Case {
  bool http11, gzip, flush, etag, trailers, head;
  size_t size;

  std::string Name() const {
    return std::string(http11 ? "1.1" : "1.0") + (gzip ? " gzip" : "") + (flush ? " flush" : "") +
           (etag ? " etag" : "") + (trailers ? " TE" : "") + (head ? " HEAD " : " GET ") + std::to_string(size);
  }
  // Body goes out before the page ends: an explicit flush, or 1400 bytes
  // waiting on a connection that can be chunked (unless held for the tag).
  // Compressed, the bytes waiting are deflate's output, which holds back up
  // to 16 K symbols before it gives any: only the largest body gets there.
  bool Early() const {
    if (size == 0) return false;
    if (flush) return true;
    const size_t waiting = gzip ? (size > 16384 ? size : 0) : size;
    return http11 && waiting >= 1400 && !(etag && !trailers);
  }
};

class OutputFraming : public LoggedTestEnvironment, public ::testing::Test {};

TEST_F(OutputFraming, EveryCombinationGivesItsHeadersAndABodyThatReadsBackWhole) {
  int cases = 0;
  for (int bits = 0; bits < 64; ++bits) {
    for (size_t size : {0, 100, 1400, 3000, 100000}) {
      const Case c{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0,
                   (bits & 32) != 0, size};
      SCOPED_TRACE(c.Name());
      ++cases;
      const std::string body = Body(size);
      std::string written;
      std::string headers;
      bool kept_alive = false;
      {
        OutputExchange exchange(c.head ? "HEAD" : "GET", c.http11);
        if (c.gzip) exchange.request.headers["Accept-Encoding"] = "gzip, deflate";
        exchange.output->SetClientFlags(c.trailers, false);
        exchange.output->SetETagSupport(c.etag, 0);
        const size_t first = c.flush ? std::min<size_t>(size, 50) : 0;
        if (first > 0) exchange.output->Write(body.data(), static_cast<int>(first), false, true, false);
        exchange.output->Write(body.data() + first, static_cast<int>(size - first), false, false, false);
        exchange.output->Close(false);
        exchange.host->AwaitCompletions();
        written = exchange.host->Written();
        headers = exchange.SentHeaders();
        ASSERT_FALSE(headers.empty());
        EXPECT_EQ(exchange.host->HeaderSends()[0].status, "200 OK");
        kept_alive = exchange.host->HeaderSends()[0].keep_connection;
      }
      const bool early = c.Early();
      const bool chunked = early && c.http11;
      // Without chunking, a body sent before its end is ended by closing.
      EXPECT_EQ(kept_alive, c.http11 || !early);
      auto has = [&](const std::string& line) { return headers.find(line + "\r\n") != std::string::npos; };
      EXPECT_TRUE(has("Vary: Accept-Encoding"));
      EXPECT_EQ(has("Content-Encoding: gzip"), c.gzip);
      EXPECT_EQ(has("Transfer-Encoding: chunked"), chunked);
      EXPECT_EQ(headers.find("Content-Length: ") != std::string::npos, !early);
      const bool etag_header = c.etag && !early;
      const bool etag_trailer = c.etag && c.trailers && chunked;
      EXPECT_EQ(headers.find("ETag: ") != std::string::npos, etag_header);
      EXPECT_EQ(has("Trailer: ETag"), etag_trailer);
      const std::string tag = "\"" + std::string(GMD5(body.data(), static_cast<int>(size)).HexDigest()) + "\"";
      if (etag_header) {
        EXPECT_TRUE(has("ETag: " + tag));
      }
      if (c.head) {
        EXPECT_EQ(written, "");
        continue;
      }
      std::string payload = written;
      if (chunked) {
        std::string trailers;
        payload = Dechunk(written, &trailers);
        EXPECT_EQ(trailers, etag_trailer ? "ETag: " + tag + "\r\n" : "");
      } else if (!early) {
        EXPECT_TRUE(has("Content-Length: " + std::to_string(written.size())));
      }
      if (c.gzip && !payload.empty()) payload = Gunzip(payload);
      EXPECT_EQ(payload.size(), body.size());
      EXPECT_TRUE(payload == body);
    }
  }
  EXPECT_EQ(cases, 320);
}

}  // namespace
