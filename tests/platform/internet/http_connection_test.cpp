// The HTTP client against a real HTTP and HTTPS server (python3's
// http.server, tests/fakes/http_test_server.py) on 127.0.0.1.
#include "platform/internet/http_connection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/internet/internet_errors.h"
#include "platform/base/last_error.h"
#include "tests/fakes/http_test_server.h"
#include "tests/fakes/refusing_port.h"
#include "tests/fakes/temp_dir.h"

namespace {

using platform::HttpConnection;
using platform::HttpOutcome;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::HttpSession;

// Bytes of every value, more than one libcurl buffer of them.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // The i / 251 term shifts the sequence by one every 251 bytes, so it does not repeat every 256:
  // byte 0 is 0 while byte 256 is (1792 + 1) & 0xff = 1. A buffer lost, doubled or swapped on the
  // way therefore breaks the comparison.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

// A file opened for reading, closed at the end of the test.
class BodyFile {
 public:
  BodyFile(const TempDir& dir, const std::string& contents) : fd_(open(dir.Write("body", contents).c_str(), O_RDONLY)) {}
  ~BodyFile() { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The parameter chooses the scheme, true for HTTPS and false for HTTP. The server and the
// connections both take it from GetParam(), so the two ends agree.
class HttpConnectionTest : public ::testing::TestWithParam<bool> {
 protected:
  // A fatal failure here keeps the test body from running, so a server that did not start is
  // reported once with its own problem text.
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.problem(); }

  std::unique_ptr<HttpConnection> Connect(int port = 0) {
    // Port 0 stands for the test server's port; another value sends the connection elsewhere.
    return std::make_unique<HttpConnection>(session, GetParam(), "127.0.0.1", port ? port : server.port());
  }
  // Sends `body` to `target` over `connection`.
  HttpOutcome Send(HttpConnection& connection, const std::string& target, const std::string& body,
                   HttpResponse& response, int64_t claimed_size = -1) {
    // The request carries only the descriptor, so the file has to stay open until connection.Send
    // has returned.
    BodyFile file(dir, body);
    HttpRequest request;
    request.target = target;
    request.headers = {"Content-Type: application/x-kestro", "X-Extra: one"};
    request.body_fd = file.fd();
    // Any claim from 0 up replaces the real size; only a negative one means the length of `body`.
    request.body_size = claimed_size >= 0 ? claimed_size : static_cast<int64_t>(body.size());
    return connection.Send(request, response);
  }

  // The order of these members matters: the server is built from dir.path(), and destruction runs
  // backwards, so the directory outlives the server.
  TempDir dir;
  HttpTestServer server{dir.path(), GetParam()};
  std::shared_ptr<HttpSession> session =
      std::make_shared<HttpSession>(platform::HttpSessionOptions{"Kestro/test", "", "", ""});
};

TEST_P(HttpConnectionTest, PostsTheBodyByteForByteAndReadsTheWholeAnswer) {
  server.Answer("in", "201 Created Here", "application/json; charset=utf-8", Pattern(70000));
  auto connection = Connect();
  connection->AcceptInvalidCertificates(true);
  // 307,207 bytes, an odd length, so the last piece read from the file is a partial one.
  const std::string body = Pattern(300 * 1024 + 7);
  HttpResponse response;
  ASSERT_EQ(Send(*connection, "/in/?filename=a.csv&retry=0", body, response), HttpOutcome::kAnswered)
      << platform::GetLastError();
  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.status_text, "Created Here");
  EXPECT_EQ(response.content_type, "application/json; charset=utf-8");
  EXPECT_TRUE(response.body == Pattern(70000));

  // Requests are numbered from 1.
  const HttpTestServer::Request received = server.Received(1);
  EXPECT_EQ(received.head.substr(0, received.head.find("\r\n")), "POST /in/?filename=a.csv&retry=0 HTTP/1.1");
  EXPECT_TRUE(received.body == body) << received.body.size() << " bytes arrived";
  EXPECT_EQ(received.Header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(received.Header("Content-Type"), "application/x-kestro");
  // libcurl gives a POST a form content type of its own by default; a count of 1 shows that the
  // caller's header took its place and was not added beside it.
  EXPECT_EQ(received.HeaderCount("Content-Type"), 1);
  EXPECT_EQ(received.Header("X-Extra"), "one");
  EXPECT_EQ(received.Header("User-Agent"), "Kestro/test");
  // libcurl by default asks for a 100-continue before a large HTTP/1.1 body, so the size of this
  // body matters to the check.
  EXPECT_EQ(received.HeaderCount("Expect"), 0) << "no 100-continue round trip";
  EXPECT_EQ(received.HeaderCount("Authorization"), 0);
}

TEST_P(HttpConnectionTest, KeepsItsConnectionFromOneRequestToTheNext) {
  auto connection = Connect();
  connection->AcceptInvalidCertificates(true);
  HttpResponse response;
  ASSERT_EQ(Send(*connection, "/a", "first", response), HttpOutcome::kAnswered);
  // The same response object serves both sends, so the exact checks below also show that nothing
  // of the first answer is left in it.
  ASSERT_EQ(Send(*connection, "/b", "", response), HttpOutcome::kAnswered) << "an empty body";
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "ok");
  EXPECT_EQ(server.RequestCount(), 2);
  // Equal values mean that both requests arrived over one connection.
  EXPECT_EQ(server.Received(2).connection, server.Received(1).connection);
  EXPECT_EQ(server.Received(2).body, "");
  EXPECT_EQ(server.Received(2).Header("Content-Length"), "0");
}

TEST_P(HttpConnectionTest, BytesARequestLineCannotCarryArePercentEncoded) {
  auto connection = Connect();
  connection->AcceptInvalidCertificates(true);
  HttpResponse response;
  // The space, the '#', the control byte and the byte above ASCII are encoded, as a bare '#' would
  // start a fragment. The '?', '=' and '%' pass through, so %41 stays %41 and does not become
  // %2541.
  ASSERT_EQ(Send(*connection, "/in/a b#c\x01\xE9?q=%41", "x", response), HttpOutcome::kAnswered);
  const std::string head = server.Received(1).head;
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST /in/a%20b%23c%01%E9?q=%41 HTTP/1.1");
}

TEST_P(HttpConnectionTest, AFileShorterThanItsSizeFailsTheSend) {
  auto connection = Connect();
  connection->AcceptInvalidCertificates(true);
  HttpResponse response;
  // The request promises 1000 bytes and the file ends after 9, so the promised Content-Length
  // cannot be met.
  EXPECT_EQ(Send(*connection, "/short", "only this", response, 1000), HttpOutcome::kSendFailed);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorHandleEof);
}

TEST_P(HttpConnectionTest, NothingListeningFailsTheSendAsCannotConnect) {
  RefusingPort refusing;
  // No certificate setting is needed here, since the connection fails before any TLS handshake,
  // and both schemes must give the same error.
  auto connection = Connect(refusing.port());
  HttpResponse response;
  EXPECT_EQ(Send(*connection, "/x", "x", response), HttpOutcome::kSendFailed);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInternetCannotConnect);
  EXPECT_EQ(response.status, 0);
}

// Bool() runs each test of the suite with false and with true; the lambda makes the test names end
// in Http or Https.
INSTANTIATE_TEST_SUITE_P(HttpAndHttps, HttpConnectionTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

using HttpsCertificateTest = HttpConnectionTest;

// The alias reuses the fixture under a second suite name, which lets this suite be instantiated
// with true alone: plain HTTP has no certificate to refuse.
TEST_P(HttpsCertificateTest, ASelfSignedCertificateIsRefusedUnlessAccepted) {
  auto connection = Connect();
  HttpResponse response;
  EXPECT_EQ(Send(*connection, "/x", "x", response), HttpOutcome::kSendFailed);
  EXPECT_EQ(platform::GetLastError(), 12045u) << "an unknown authority";
  // The refusal comes during the handshake, so no request has reached the server.
  EXPECT_EQ(server.RequestCount(), 0);

  ASSERT_TRUE(connection->AcceptInvalidCertificates(true));
  EXPECT_EQ(Send(*connection, "/x", "x", response), HttpOutcome::kAnswered);
  // Number 1 is the accepted request, as the refused attempt was not counted.
  EXPECT_EQ(server.Received(1).body, "x");

  // This connection shares the session with the first, so the acceptance has to belong to the
  // connection and not to the session.
  auto checking = Connect();
  EXPECT_EQ(Send(*checking, "/x", "x", response), HttpOutcome::kSendFailed)
      << "a certificate accepted once is not trusted by a connection that checks";
}

INSTANTIATE_TEST_SUITE_P(Https, HttpsCertificateTest, ::testing::Values(true));

}  // namespace
