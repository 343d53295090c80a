// Static files served as the request's answer: the caching headers, the
// gzip copy for text types, 304 answers for a client that holds the file,
// the parameters that switch expiry and compression, and a file included
// into a page.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/response/response_headers.h"
#include "engine/pages/rawfiles/graw_file.h"
#include "tests/engine/pages/serving/serve_page_fixture.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/http_body_decoding.h"

namespace {

// The value of the response header `name`; "(none)" when it was not sent.
std::string HeaderValue(const std::string& headers, const std::string& name) {
  // With the colon in the pattern and the comparison made only at line starts, "Type" does not
  // match within "Content-Type". Letter case must agree.
  const std::string wanted = name + ": ";
  for (size_t start = 0; start < headers.size();) {
    size_t end = headers.find("\r\n", start);
    // The last line may lack its line break; it then runs to the end of the text.
    if (end == std::string::npos) end = headers.size();
    if (headers.compare(start, wanted.size(), wanted) == 0) return headers.substr(start + wanted.size(), end - start - wanted.size());
    // Steps over the two characters of the line break. After an unterminated last line this lands
    // past the end and stops the loop.
    start = end + 2;
  }
  return "(none)";
}

// Fixes the engine's clock at kNow and dates each file an hour earlier, so that Expires and
// Last-Modified can be compared as exact strings.
class StaticFilesServeTest : public ServePageTest {
 protected:
  // 2026-12-10 12:00:00 UTC.
  static constexpr int64_t kNow = 1796904000;
  static constexpr int64_t kModified = kNow - 3600;

  StaticFilesServeTest() {
    css_ = "";
    // Makes 10290 bytes of repetitive text: 23 fixed characters in each of 400 lines, plus 1090
    // digits. Its gzip copy is clearly smaller.
    for (int i = 0; i < 400; ++i) css_ += ".row" + std::to_string(i) + " { padding: 2px; }\n";
  }

  // Writes a static file modified at kModified.
  void WriteFile(const std::string& name, const std::string& bytes) {
    WritePage(name, bytes);
    const std::string path = environment_.source + "/" + name;
    // The first entry is the access time and the second the modification time.
    const timespec times[2] = {{kModified, 0}, {kModified, 0}};
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  refptr<GRawFile> File(const char* name) { return GRawFile::Find(GStr(name), nullptr); }

  // The clock counts microseconds. It is declared before use_clock_, so it is still alive when the
  // scoped replacement ends.
  FakeClock clock_{kNow * 1000000};
  ScopedClock use_clock_{clock_};
  std::string css_;
};

TEST_F(StaticFilesServeTest, TextGoesOutCompressedOnceAskedAndOtherTypesPlain) {
  StartServing();
  WriteFile("static/style.css", css_);
  // Long and repetitive enough to compress well, so its plain answer shows that the type decides,
  // not the gain.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(5000, 'p');
  WriteFile("img/logo.png", png);
  WriteFile("empty.txt", "");
  struct Case {
    const char* path;
    const char* accept;  // "Accept-Encoding"; null: none
    const char* type;
    const std::string* bytes;
    bool gzip;
  };
  // The table holds pointers to the expected bytes, so the empty text needs a named object that
  // outlives it.
  const std::string empty;
  const Case cases[] = {
      {"/static/style.css", "gzip, deflate", "text/css", &css_, true},
      {"/static/style.css", nullptr, "text/css", &css_, false},
      {"/static/style.css", "deflate", "text/css", &css_, false},
      {"/img/logo.png", "gzip, deflate", "image/png", &png, false},
      {"/empty.txt", "gzip", "text/plain", &empty, false},
  };
  for (const Case& c : cases) {
    const std::string headers = c.accept ? std::string("Accept-Encoding: ") + c.accept + "\r\n" : std::string();
    const EcbTestHost::Answer answer = Get(c.path, headers);
    SCOPED_TRACE(std::string(c.path) + " " + (c.accept ? c.accept : "-"));
    EXPECT_EQ(answer.status, "200 OK");
    // Compares only the beginning, so a parameter such as a charset may follow the type.
    EXPECT_EQ(HeaderValue(answer.headers, "Content-Type").substr(0, std::string(c.type).size()), c.type);
    // Measured on the body as sent, so for the gzip case it must be the compressed length.
    EXPECT_EQ(HeaderValue(answer.headers, "Content-Length"), std::to_string(answer.body.size()));
    EXPECT_EQ(HeaderValue(answer.headers, "Last-Modified"), response_headers::HttpDateText(kModified).str());
    // Expires lies a full day ahead, while max-age is half of that, 43200 seconds.
    EXPECT_EQ(HeaderValue(answer.headers, "Expires"), response_headers::HttpDateText(kNow + 86400).str());
    EXPECT_EQ(HeaderValue(answer.headers, "Cache-Control"), "public, max-age=43200");
    EXPECT_EQ(HeaderValue(answer.headers, "ETag"), File(c.path)->GetETags().str());
    if (c.gzip) {
      EXPECT_EQ(HeaderValue(answer.headers, "Content-Encoding"), "gzip");
      EXPECT_EQ(HeaderValue(answer.headers, "Vary"), "Accept-Encoding, User-Agent");
      EXPECT_LT(answer.body.size(), c.bytes->size());
      // Compared inside EXPECT_TRUE, so a failure does not print kilobytes of content.
      EXPECT_TRUE(Gunzip(answer.body) == *c.bytes);
    } else {
      EXPECT_EQ(HeaderValue(answer.headers, "Content-Encoding"), "(none)");
      EXPECT_TRUE(answer.body == *c.bytes);
    }
  }
  // The file's figures count the full size, and what went out.
  const refptr<GRawFile> file = File("/static/style.css");
  // Three cases ask for the stylesheet, so 3 * 10290 = 30870 bytes count as generated. Two of them
  // went out plain and one compressed, which gives the output figure below.
  EXPECT_EQ(file->GetBytesGenerated(), 3 * css_.size());
  EXPECT_EQ(file->GetBytesOutput(), 2 * css_.size() + file->GetRawData()->GetCompressedLength());
}

TEST_F(StaticFilesServeTest, ParametersSwitchCompressionOffAndExpireAtOnce) {
  // The client below accepts gzip and the text would compress, so a plain answer can only come
  // from the parameter.
  StartServing({{"disable_compression", "1"}, {"expire_static_files", "1"}});
  WriteFile("style.css", css_);
  const EcbTestHost::Answer answer = Get("/style.css", "Accept-Encoding: gzip\r\n");
  EXPECT_TRUE(answer.body == css_);
  EXPECT_EQ(HeaderValue(answer.headers, "Content-Encoding"), "(none)");
  // The start of the Unix epoch, a date long past, goes with max-age=0.
  EXPECT_EQ(HeaderValue(answer.headers, "Expires"), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(HeaderValue(answer.headers, "Cache-Control"), "public, max-age=0");
}

TEST_F(StaticFilesServeTest, AClientHoldingTheFileGets304WithoutABody) {
  StartServing();
  WriteFile("style.css", css_);
  const EcbTestHost::Answer first = Get("/style.css");
  const std::string etag = HeaderValue(first.headers, "ETag");
  // Stops here if the header is missing, since the cases build on the tag and cut it to its first
  // ten characters.
  ASSERT_EQ(etag.size(), 34u) << etag;
  const std::string modified = response_headers::HttpDateText(kModified).str();
  struct Case {
    std::string headers;
    const char* status;
  };
  // The date must equal the file's modification time: one second later or earlier brings the whole
  // file. A tag list may hold the match at any place, but a shortened tag is no match, and
  // no-cache overrides a match.
  const Case cases[] = {
      {"If-None-Match: " + etag + "\r\n", "304 Not Modified"},
      {"If-None-Match: \"other\", " + etag + "\r\n", "304 Not Modified"},
      {"If-None-Match: \"other\"\r\n", "200 OK"},
      {"If-None-Match: " + etag.substr(0, 10) + "\r\n", "200 OK"},
      {"If-None-Match: " + etag + "\r\nCache-Control: no-cache\r\n", "200 OK"},
      {"If-Modified-Since: " + modified + "\r\n", "304 Not Modified"},
      {"If-Modified-Since: " + response_headers::HttpDateText(kModified + 1).str() + "\r\n", "200 OK"},
      {"If-Modified-Since: " + response_headers::HttpDateText(kModified - 1).str() + "\r\n", "200 OK"},
      {"If-Modified-Since: yesterday\r\n", "200 OK"},
  };
  const refptr<GRawFile> file = File("/style.css");
  for (const Case& c : cases) {
    // Read anew for each case, as the 304 answers before it have already raised the count.
    const uint64_t hits = file->GetCacheHits();
    const EcbTestHost::Answer answer = Get("/style.css", c.headers);
    const bool not_modified = std::string(c.status) == "304 Not Modified";
    EXPECT_EQ(answer.status, c.status) << c.headers;
    EXPECT_TRUE(answer.body == (not_modified ? "" : css_)) << c.headers;
    EXPECT_EQ(file->GetCacheHits(), hits + (not_modified ? 1 : 0)) << c.headers;
  }
}

TEST_F(StaticFilesServeTest, AMissingFileIsNotFound) {
  StartServing();
  EXPECT_EQ(Get("/no/such.css").status, "404 Not Found");
}

TEST_F(StaticFilesServeTest, AFileIncludedIntoAPageGoesOutPlainWithoutHeadersOfItsOwn) {
  StartServing();
  WriteFile("inc/part.css", css_);
  WritePage("page.zml", "<ztestinclude file=\"/inc/part.css\"/>");
  // Accepting only identity keeps gzip out of the answer, so that just the chunking has to be
  // undone.
  const EcbTestHost::Answer answer = Get("/page.zml", "Accept-Encoding: identity\r\n");
  // Flushed in pieces as it runs, the page goes out chunked.
  EXPECT_TRUE(Dechunk(answer.body) == css_ + "[after x=- y=-]");
  EXPECT_EQ(HeaderValue(answer.headers, "Content-Type").substr(0, 9), "text/html");
  // The page has headers of its own; neither the included file's date nor its public caching may
  // reach them.
  EXPECT_NE(HeaderValue(answer.headers, "Last-Modified"), response_headers::HttpDateText(kModified).str());
  EXPECT_EQ(HeaderValue(answer.headers, "Cache-Control").find("public"), std::string::npos);
}

TEST_F(StaticFilesServeTest, TheDisplayShowsTypeAndSizes) {
  StartServing();
  WriteFile("style.css", css_);
  WriteFile("logo.png", "png bytes");
  EcbTestHost host("GET", "/x");
  // Display takes a request, so one is built on a host that is never sent through the engine.
  refptr<GHttpRequest> request = NewRequest(host);
  const refptr<GRawFile> text = File("/style.css");
  const GStr shown = text->Display(*request);
  EXPECT_NE(shown.Find(GStr::Format("\nGRawFile data:\n  Content-Type: text/css\n  File is %zu bytes\n"
                                    "  Compressed variant is %lld bytes\n--END--\n",
                                    css_.size(), static_cast<long long>(text->GetRawData()->GetCompressedLength()))
                           .c_str()),
            -1)
      << shown.str();
  const GStr image = File("/logo.png")->Display(*request);
  // "png bytes" is 9 bytes long, and for an image the line about a compressed variant is absent.
  EXPECT_NE(image.Find("  Content-Type: image/png\n  File is 9 bytes\n--END--\n"), -1) << image.str();
  WriteFile("gone.png", "x");
  // Built directly for a path that was never written: the type still follows from the name, but
  // there is no data to measure.
  refptr<GRawFile> gone = new GRawFile("/never.png", nullptr);
  EXPECT_NE(gone->Display(*request).Find("\nGRawFile data:\n  Content-Type: image/png\nNo data!\n--END--\n"), -1);
}

}  // namespace

namespace {

TEST_F(StaticFilesServeTest, EveryResponseIsOneWholeVersionWhileTheFileIsReplaced) {
  StartServing();
  // The versions differ in letter and in length, so a mixture or a cut-off body equals neither of
  // them.
  const std::string first(50000, 'a');
  const std::string second(60000, 'b');
  WriteFile("v.txt", first);
  // Brings the first version into the cache before the threads start.
  ASSERT_TRUE(Get("/v.txt").body == first);
  constexpr int kThreads = 8;
  constexpr int kRequests = 12;
  std::atomic<int> torn{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    // Captures locals by reference, which holds because all threads are joined before the test
    // returns. Together they send 8 * 12 = 96 requests.
    senders.emplace_back([&] {
      for (int i = 0; i < kRequests; ++i) {
        const std::string body = Get("/v.txt").body;
        // Which version a request meets depends on timing, so both are accepted. The counter is
        // atomic because the threads share it.
        if (body != first && body != second) torn.fetch_add(1);
      }
    });
  }
  // Replaced whole, as a deployment does: the new version under its name at once.
  const std::string next = environment_.source + "/v.txt.new";
  // The temporary stream closes at the end of this statement, so the new file is complete before
  // it is renamed.
  std::ofstream(next, std::ios::binary) << second;
  std::filesystem::rename(next, environment_.source + "/v.txt");
  // The fake clock stands still unless moved. Without this step the time for checking the file
  // again would not come, and the last request could still get the cached first version.
  clock_.AdvanceMs(CachedObject::kFileCheckSeconds * 1000);
  for (std::thread& sender : senders) sender.join();
  EXPECT_EQ(torn.load(), 0);
  // Asked after all threads have ended and the check is due, so only the second version is right.
  EXPECT_TRUE(Get("/v.txt").body == second);
}

}  // namespace
