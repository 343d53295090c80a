// Static files and a page with zinclude and zpage served by mod_strovane in
// a real Apache httpd, against curl on 127.0.0.1: content types, the gzip
// copy, the entity tag and date sent back for a 304, a large file whole,
// and the page as strovane-cli request shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/foundation/codecs/gmd5.h"
#include "tests/engine/httpd/module/apache_engine_suite.h"

namespace {

// Serves a style sheet, two images and a page with an include, and checks the bytes and caching
// headers that arrive. The file contents come from generators that return the same bytes on each
// call, so a test rebuilds what it expects instead of reading the file back. WriteFiles stores
// them for the server and again for the command line run, while QuotedMD5 computes the entity tag
// the answers have to carry.
std::string Css() {
  std::string css;
  for (int i = 0; i < 600; ++i) css += ".item" + std::to_string(i) + " { color: #333; margin: 0 4px; }\n";
  return css;
}

// Bytes that do not compress: a PNG signature, then a pseudo-random run.
std::string Binary(size_t size) {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  // The fixed seed makes the run repeatable. The three shifts are a xorshift step, which never
  // reaches 0 from a nonzero state, so the bytes do not end in a run of zeros.
  uint32_t state = 2463534242u;
  while (bytes.size() < size) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes.push_back(static_cast<char>(state & 0xff));
  }
  return bytes;
}

// An HTTP entity tag includes its double quotes, so they are part of the expected value.
std::string QuotedMD5(const std::string& bytes) {
  GMD5 digest;
  digest.Update(bytes.data(), static_cast<int>(bytes.size()));
  return "\"" + std::string(digest.HexDigest()) + "\"";
}

class ApacheStaticFilesTest : public ApacheEngineSuite {
 protected:
  static void SetUpTestSuite() { StartServer(16, WriteFiles); }

  static void WriteFiles(const EngineInstance& instance) {
    const std::filesystem::path source = *dir_ / (instance.name() + "-pages");
    // The names contain directories, which have to exist before the stream can open the file.
    const auto write = [&](const std::string& name, const std::string& bytes) {
      std::filesystem::create_directories((source / name).parent_path());
      std::ofstream(source / name, std::ios::binary) << bytes;
    };
    write("public/static/style.css", Css());
    write("public/static/logo.png", Binary(6000));
    write("public/static/big.png", Binary(100 * 1024));
    write("public/_inc/header.zml", "<h1>${input::title}</h1>\n");
    // The include passes title in its query, and the header page reads it as input::title.
    write("public/index.zml",
          "<zpage deps=\"product, category\" cacheable=\"manual\" compression=\"false\" etags=\"true\""
          " logtag=\"index\"/><zinclude file=\"_inc/header.zml?title=Products\"/>the list\n");
  }
  static Answer Get(const std::string& path, std::vector<std::string> more = {}) {
    more.insert(more.begin(), "-D-");
    more.push_back(server_->Url("/app" + path));
    const ProgramRun run = Curl(more);
    EXPECT_EQ(run.status, 0) << path;
    return SplitAnswer(run.out);
  }
};

TEST_F(ApacheStaticFilesTest, AStyleSheetGoesOutCompressedWithItsCachingHeaders) {
  const std::string css = Css();
  // This option makes curl offer compression and decode the answer, so the head can say gzip while
  // the body is compared with the plain text.
  const Answer answer = Get("/public/static/style.css", {"--compressed"});
  EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK") << answer.head;
  // Comparing the first 8 characters leaves room for a charset after the type.
  EXPECT_EQ(answer.Header("Content-Type").substr(0, 8), "text/css") << answer.head;
  EXPECT_EQ(answer.Header("Content-Encoding"), "gzip") << answer.head;
  // httpd joins the tokens of Vary without blanks.
  EXPECT_EQ(answer.Header("Vary"), "Accept-Encoding,User-Agent") << answer.head;
  // The tag is the MD5 of the plain text, although the gzip copy was sent.
  EXPECT_EQ(answer.Header("ETag"), QuotedMD5(css));
  EXPECT_NE(answer.Header("Last-Modified"), "");
  EXPECT_NE(answer.Header("Expires"), "");
  EXPECT_EQ(answer.Header("Cache-Control"), "public, max-age=43200");
  EXPECT_TRUE(answer.body == css);
  // Undecoded, the body is exactly as long as announced.
  const Answer raw = Get("/public/static/style.css", {"-H", "Accept-Encoding: gzip"});
  EXPECT_EQ(raw.Header("Content-Length"), std::to_string(raw.body.size()));
  EXPECT_LT(raw.body.size(), css.size());
}

TEST_F(ApacheStaticFilesTest, AnImageGoesOutAsItIs) {
  const Answer answer = Get("/public/static/logo.png", {"--compressed"});
  EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK") << answer.head;
  EXPECT_EQ(answer.Header("Content-Type"), "image/png");
  // curl offered to take compression here too, yet the image must come without an encoding and
  // with its full 6000 bytes.
  EXPECT_EQ(answer.Header("Content-Encoding"), "");
  EXPECT_EQ(answer.Header("Content-Length"), "6000");
  EXPECT_TRUE(answer.body == Binary(6000));
}

TEST_F(ApacheStaticFilesTest, TheTagOrTheDateSentBackIsAnswered304WithoutABody) {
  const Answer first = Get("/public/static/style.css");
  const std::string etag = first.Header("ETag");
  const std::string modified = first.Header("Last-Modified");
  ASSERT_NE(etag, "") << first.head;
  // Each validator is sent alone, so that either one has to be enough for a 304.
  for (const std::string& header : {"If-None-Match: " + etag, "If-Modified-Since: " + modified}) {
    const Answer again = Get("/public/static/style.css", {"-H", header});
    EXPECT_EQ(again.StatusLine(), "HTTP/1.1 304 Not Modified") << header << "\n" << again.head;
    EXPECT_EQ(again.body, "") << header;
  }
  // A tag that does not match must bring the whole file again.
  EXPECT_EQ(Get("/public/static/style.css", {"-H", "If-None-Match: \"other\""}).StatusLine(), "HTTP/1.1 200 OK");
}

TEST_F(ApacheStaticFilesTest, ALargeFileArrivesWhole) {
  const Answer answer = Get("/public/static/big.png");
  EXPECT_EQ(answer.Header("Content-Length"), std::to_string(100 * 1024));
  EXPECT_TRUE(answer.body == Binary(100 * 1024));
}

TEST_F(ApacheStaticFilesTest, APageIncludesItsHeaderAndSetsItsCaching) {
  // The request accepts compression, but the page sets compression to false, so no
  // Content-Encoding may appear.
  const Answer served = Get("/public/index.zml", {"--compressed"});
  EXPECT_EQ(served.StatusLine(), "HTTP/1.1 200 OK") << served.head;
  // The zpage tag leaves no text of its own, and the line break after the heading comes from the
  // included file.
  EXPECT_EQ(served.body, "<h1>Products</h1>\nthe list\n");
  EXPECT_EQ(served.Header("Content-Encoding"), "") << served.head;
  EXPECT_EQ(served.Header("ETag"), QuotedMD5(served.body)) << served.head;

  const Answer shown = RunCliRequest(KESTRO_STROVANE_CLI, {"/public/index.zml"}, WriteFiles);
  EXPECT_EQ(shown.body, served.body);
  // The tag of the served body can be used here because both bodies were just compared.
  EXPECT_NE(shown.head.find("ETag: " + QuotedMD5(served.body)), std::string::npos) << shown.head;
  EXPECT_NE(shown.head.find("Content-Type: text/html"), std::string::npos) << shown.head;
}

}  // namespace
