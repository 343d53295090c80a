// The HTTP and HTTPS delivery of one file against a real server (python3's
// http.server) on 127.0.0.1: what arrives, the answer, the lines logged.
#include "service/delivery/http/http_delivery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <memory>
#include <string>

#include "engine/foundation/codecs/base64.h"
#include "service/delivery/http/http_session.h"
#include "tests/fakes/fake_section_values.h"
#include "tests/fakes/http_test_server.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/refusing_port.h"
#include "tests/fakes/scoped_time_zone.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Bytes that make a misplaced block visible. The product alone would repeat every 256 bytes; the
// quotient adds one after every 509, so bytes 4096 apart differ by 8 or 9, modulo 256.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + i / 509) & 0xff);
  return bytes;
}

std::string AllLogged() {
  std::string all;
  for (const std::string& message : LoggedMessages()) all += message + "\n";
  return all;
}

std::string Decoded(const std::string& base64) {
  std::string bytes(base64.size(), '\0');
  // Goes in as the room in the buffer and comes back as the number of bytes decoded. Base64 text
  // is longer than what it encodes, so its own length is room enough.
  int count = static_cast<int>(bytes.size());
  EXPECT_TRUE(Base64Decode(base64.c_str(), bytes.data(), count)) << base64;
  bytes.resize(static_cast<size_t>(count));
  return bytes;
}

// The request line of a recorded request.
std::string RequestLine(const HttpTestServer::Request& request) {
  return request.head.substr(0, request.head.find("\r\n"));
}

// The parameter chooses the protocol: true runs the server with HTTPS, false with plain HTTP.
class HttpDeliveryTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << server.problem();
    ClearLoggedMessages();
  }
  // Ends the session after each test, so that the next one initialises the library and connects
  // anew. The tests that count those log lines rely on this.
  void TearDown() override { close_winhttp(); }

  // A section "s" that delivers to `url` (on the test server when it begins
  // with "/"), followed by `more` values.
  std::unique_ptr<GSectionConfig> Section(const std::string& url, bool ignoreinvalidcert = true,
                                          const char* authentication = "") {
    // Kept in a member because tests compare it with logged lines. Another call replaces it, so
    // checks that use url_ belong before the next section is made.
    url_ = url[0] == '/' ? server.Url(url) : url;
    auto section = std::make_unique<GSectionConfig>("key", "s");
    section->Read(FakeSectionValues{{"directory", local.path().c_str()},
                                    {"url", url_.c_str()},
                                    {"authentication", authentication},
                                    {"ignoreinvalidcert", ignoreinvalidcert ? 1u : 0u}});
    return section;
  }

  // Writes `name` into the section's directory, with its modification time
  // `mtime`, and delivers it as the `tries`th try with `content_type`.
  GDeliveryResult Deliver(GHttpDelivery& delivery, const std::string& name, const std::string& contents,
                          int tries = 1, const char* content_type = "application/octet-stream",
                          time_t mtime = 0) {
    const std::string path = local.Write(name, contents);
    // Zero leaves the time that writing the file gave it.
    if (mtime != 0) {
      const utimbuf times = {mtime, mtime};
      utime(path.c_str(), &times);
    }
    GFileEntry entry(name.c_str());
    entry.tries = tries;
    entry.content_type = content_type;
    // Has to follow utime, because the entry's status supplies the mtime that the request carries.
    stat(path.c_str(), &entry.status);
    platform::ExclusiveFile file;
    EXPECT_TRUE(file.Open(path.c_str())) << name;
    // The delivery comes from the caller, so that several files can go through the same one and
    // share its connection. The open file is moved into it and is not to be used here afterwards.
    return delivery.Deliver(entry, std::move(file));
  }

  TempDir local;
  TempDir server_dir;
  // Declared after server_dir, as members are built in that order and the server needs the path.
  // They are destroyed in reverse, so the server goes before its directory.
  HttpTestServer server{server_dir.path(), GetParam()};
  std::string url_;
};

TEST_P(HttpDeliveryTest, TheBodyArrivesWithTheFileInformationAndTheAnswerIsReturned) {
  // The answer set for "in" serves the URL whose path begins with "/in/".
  server.Answer("in", "202 Accepted For Later", "text/plain; charset=utf-8", "queued as 17");
  auto section = Section("/in/up?src=k");
  GHttpDelivery delivery(*section);
  const std::string bytes = Pattern(200 * 1024 + 1);
  ScopedTimeZone zone("UTC");
  // The third try is sent as retry=2, the number of earlier tries. The mtime text expected below
  // is right in UTC alone, hence the zone set above.
  const GDeliveryResult result = Deliver(delivery, "data 1.bin", bytes, 3, "image/x-kestro", 1700000000);
  EXPECT_EQ(result.kind, GDeliveryResult::Kind::kAnswered);
  EXPECT_EQ(result.status, 202) << AllLogged();
  EXPECT_EQ(result.status_text, "Accepted For Later");
  EXPECT_EQ(result.content_type, "text/plain; charset=utf-8");
  ASSERT_TRUE(result.body.has_value());
  EXPECT_EQ(*result.body, "queued as 17");

  const HttpTestServer::Request received = server.Received(1);
  EXPECT_EQ(RequestLine(received),
            "POST /in/up?src=k&filename=data%201%2Ebin&mtime=2023-11-14+22:13:20&retry=2 HTTP/1.1");
  EXPECT_TRUE(received.body == bytes);
  EXPECT_EQ(received.Header("Content-Type"), "image/x-kestro");
  EXPECT_EQ(received.Header("User-Agent"), "Kestro/2.9.9");
  EXPECT_EQ(received.HeaderCount("Authorization"), 0) << "a section without a user sends none";
  const std::string scheme = GetParam() ? "https" : "http";
  EXPECT_EQ(CountLogged("Connecting to " + scheme + "://127.0.0.1:" + std::to_string(server.port())), 1);
  EXPECT_EQ(CountLogged("In s: sending request to " + url_), 1) << AllLogged();
  EXPECT_EQ(CountLogged("In s: reading http response"), 1);
}

TEST_P(HttpDeliveryTest, TheSectionKeepsOneConnectionForItsDeliveries) {
  auto section = Section("/keep/");
  GHttpDelivery delivery(*section);
  EXPECT_EQ(Deliver(delivery, "a.txt", "a").status, 200);
  EXPECT_EQ(Deliver(delivery, "b.txt", "").status, 200) << "an empty file";
  // Equal values mean that both requests came over the same connection; the single "Connecting to"
  // line says so from the sender's side.
  EXPECT_EQ(server.Received(2).connection, server.Received(1).connection);
  EXPECT_EQ(server.Received(2).body, "");
  EXPECT_EQ(CountLogged("Connecting to "), 1) << AllLogged();
  EXPECT_EQ(CountLogged("Initializing WinHTTP Library"), 1);
}

TEST_P(HttpDeliveryTest, AConnectionTheServerResetIsReplacedAndTheFileSentAgain) {
  // The first request is answered. The second arrives on the kept connection and meets the reset,
  // and the third brings the same file over a new connection.
  server.Answer("flaky", "201 Created", "text/plain", "stored", /*reset_on_kept=*/true);
  auto section = Section("/flaky/");
  GHttpDelivery delivery(*section);
  ASSERT_EQ(Deliver(delivery, "one.txt", "first").status, 201) << AllLogged();
  const GDeliveryResult second = Deliver(delivery, "two.txt", "second file");
  EXPECT_EQ(second.status, 201) << AllLogged();
  ASSERT_EQ(server.RequestCount(), 3) << "the first, the one met by the reset, the one sent again";
  EXPECT_EQ(server.Received(2).connection, server.Received(1).connection);
  // The complete body shows that the file was read from its start again, not from where the broken
  // attempt had stopped.
  EXPECT_EQ(server.Received(3).body, "second file");
  EXPECT_NE(server.Received(3).connection, server.Received(1).connection);
}

TEST_P(HttpDeliveryTest, AUserSendsBasicCredentialsOnOneLineWhateverTheirLength) {
  // User, colon and password are 32 + 1 + 51 = 84 bytes, or 112 characters in Base64. That is more
  // than the 76 after which MIME encoders break the line, and a line break would spoil the header.
  const std::string user = "operator-with-a-rather-long-name";
  const std::string password = "and-an-even-longer-password-that-passes-sixty-bytes";
  struct Case {
    const char* what;
    std::string url;
    std::string authentication;
    std::string expected;  // user:password
  } cases[] = {
      {"in the URL", "//" + user + ":" + password + "@", "", user + ":" + password},
      {"in authentication", "//", "short:pw", "short:pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string url = server.Url("/auth/");
    // Cuts the server's URL at "//" and puts the case's text in its place, so the credentials land
    // before the host. The second case inserts a bare "//", which leaves the URL unchanged.
    auto section = Section(url.substr(0, url.find("//")) + c.url + url.substr(url.find("//") + 2), true,
                           c.authentication.c_str());
    GHttpDelivery delivery(*section);
    ASSERT_EQ(Deliver(delivery, "a.txt", "a").status, 200) << AllLogged();
    // The server counts requests across both cases, so the count is the number of the latest one.
    const HttpTestServer::Request received = server.Received(server.RequestCount());
    EXPECT_EQ(received.HeaderCount("Authorization"), 1);
    const std::string value = received.Header("Authorization");
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The 6 below is its length.
    ASSERT_EQ(value.rfind("Basic ", 0), 0u) << value;
    EXPECT_EQ(Decoded(value.substr(6)), c.expected);
    EXPECT_EQ(AllLogged().find(password), std::string::npos) << "the password is never logged";
  }
  // Guards the test data: shortened credentials would let the test pass without trying long ones.
  EXPECT_GT(user.size() + password.size() + 1, 60u);
}

TEST_P(HttpDeliveryTest, TheServersStatusIsReturnedWhateverItIs) {
  server.Answer("gone", "410 Gone", "", "");
  server.Answer("boom", "500 Internal Server Error", "text/html", "<p>boom</p>");
  auto gone = Section("/gone/");
  GHttpDelivery to_gone(*gone);
  const GDeliveryResult result = Deliver(to_gone, "a.txt", "a");
  // The kind says that a server replied, not that it took the file, so a 410 counts as answered
  // too.
  EXPECT_EQ(result.kind, GDeliveryResult::Kind::kAnswered);
  EXPECT_EQ(result.status, 410);
  EXPECT_EQ(result.status_text, "Gone");
  EXPECT_EQ(result.content_type, "");
  auto boom = Section("/boom/");
  GHttpDelivery to_boom(*boom);
  const GDeliveryResult failed = Deliver(to_boom, "b.txt", "b");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body.value_or(""), "<p>boom</p>");
}

TEST_P(HttpDeliveryTest, A407WithoutChallengesFailsTheDelivery) {
  server.Answer("bare407", "407 Proxy Authentication Required", "text/plain", "no schemes here");
  auto section = Section("/bare407/");
  GHttpDelivery delivery(*section);
  const GDeliveryResult result = Deliver(delivery, "a.txt", "a");
  // A 407 normally names the schemes to choose from. With none there is nothing to answer, so the
  // delivery reports its own 999 instead of passing the 407 on.
  EXPECT_EQ(result.kind, GDeliveryResult::Kind::kSettled);
  EXPECT_EQ(result.status, 999);
  EXPECT_EQ(CountLogged("In s: sending of 'a.txt' to " + url_ + " failed.\n\tThe HTTP header was not found (12150)"), 1)
      << AllLogged();
  EXPECT_EQ(server.RequestCount(), 1) << "not sent again";
}

TEST_P(HttpDeliveryTest, NothingListeningGives999AfterTheSendingLineWithTheUrlMasked) {
  RefusingPort refusing;
  const int port = refusing.port();
  auto section = Section(std::string(GetParam() ? "https" : "http") + "://u:topsecret@127.0.0.1:" +
                         std::to_string(port) + "/x/");
  GHttpDelivery delivery(*section);
  const GDeliveryResult result = Deliver(delivery, "lost.txt", "kept");
  EXPECT_EQ(result.kind, GDeliveryResult::Kind::kSettled);
  EXPECT_EQ(result.status, 999);
  const std::string shown = std::string(GetParam() ? "https" : "http") + "://u:***@127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(CountLogged("In s: sending of 'lost.txt' to " + shown + "/x/ failed.\n\t"), 1) << AllLogged();
  EXPECT_EQ(AllLogged().find("topsecret"), std::string::npos);
  // Sending failed, so the step that reads an answer was never begun.
  EXPECT_EQ(CountLogged("reading http response"), 0);
}

// Bool() runs each test with false and with true, and the lambda turns these into the name endings
// Http and Https.
INSTANTIATE_TEST_SUITE_P(HttpAndHttps, HttpDeliveryTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

using HttpsDeliveryTest = HttpDeliveryTest;

TEST_P(HttpsDeliveryTest, AnInvalidCertificateGives999UnlessTheSectionAcceptsIt) {
  auto checking = Section("/tls/", /*ignoreinvalidcert=*/false);
  GHttpDelivery strict(*checking);
  const GDeliveryResult refused = Deliver(strict, "a.txt", "a");
  EXPECT_EQ(refused.status, 999);
  EXPECT_EQ(CountLogged("In s: sending of 'a.txt' to " + url_ +
                        " failed.\n\tThe certificate authority is invalid or incorrect (12045)"),
            1)
      << AllLogged();
  // The certificate is refused during the handshake, before a request is sent, so nothing of the
  // file reaches the server.
  EXPECT_EQ(server.RequestCount(), 0);

  auto accepting = Section("/tls/", /*ignoreinvalidcert=*/true);
  GHttpDelivery lenient(*accepting);
  EXPECT_EQ(Deliver(lenient, "a.txt", "a").status, 200) << AllLogged();
  // The refused attempt was not counted, so the accepted one is request 1.
  EXPECT_EQ(server.Received(1).body, "a");
}

// The alias gives the certificate test a suite name of its own, so it can run with HTTPS alone;
// plain HTTP has no certificate to refuse.
INSTANTIATE_TEST_SUITE_P(Https, HttpsDeliveryTest, ::testing::Values(true));

}  // namespace
