// Delivery by HTTP and HTTPS end to end: the real "kestro interactive"
// program watches a directory and POSTs its files to a real server (python3's
// http.server) on 127.0.0.1; the answer's status picks the response actions,
// which may store the answer's body in place of the file.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/fakes/http_test_server.h"
#include "tests/service/app/kestro_process.h"

namespace {

namespace fs = std::filesystem;

class HttpDeliveryEndToEnd : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.problem(); }

  // Starts the program with a section that delivers to `path` on the server
  // as user "op" (password "pw-e2e"), followed by `more` value lines.
  void Start(const std::string& path, const std::string& more) {
    const std::string url = server.Url(path);
    const size_t host = url.find("//") + 2;
    kestro.Start("\"url\"=\"" + url.substr(0, host) + "op:pw-e2e@" + url.substr(host) + "\"\n" +
                 "\"initialdelay\"=dword:00000000\n\"ignoreinvalidcert\"=dword:00000001\n" + more);
  }
  void ExpectNoPasswordLogged() const { EXPECT_EQ(kestro.Log().find("pw-e2e"), std::string::npos) << kestro.Log(); }

  TempDir dir;
  TempDir server_dir;
  HttpTestServer server{server_dir.path(), GetParam()};
  KestroProcess kestro{dir};
};

TEST_P(HttpDeliveryEndToEnd, ReplaceFileStoresTheBodyTheServerReturned) {
  server.Answer("receipts", "200 OK", "text/plain", "RECEIPT 42 for report.csv");
  Start("/receipts/in", "\"content-type\"=\"text/csv\"\n\"response200\"=\"replacefile\"\n");
  dir.Write("in/report.csv", "a;b\n1;2\n");
  ASSERT_TRUE(kestro.WaitForLog("replaced contents of file '" + dir / "in/report.csv" + "'")) << kestro.Log();
  EXPECT_EQ(ReadFile(dir / "in/report.csv"), "RECEIPT 42 for report.csv");
  EXPECT_EQ(ReadFile(dir / "in/report.bak"), "a;b\n1;2\n");

  const HttpTestServer::Request received = server.Received(1);
  EXPECT_EQ(received.body, "a;b\n1;2\n");
  EXPECT_EQ(received.head.rfind("POST /receipts/in?filename=report%2Ecsv&mtime=", 0), 0u) << received.head;
  EXPECT_NE(received.head.find("&retry=0 HTTP/1.1\r\n"), std::string::npos) << received.head;
  EXPECT_EQ(received.Header("Content-Type"), "text/csv");
  EXPECT_EQ(received.Header("Authorization"), "Basic b3A6cHctZTJl");  // op:pw-e2e
  EXPECT_EQ(kestro.Count("In drop: sending of 'report.csv' returned 200 OK"), 1u) << kestro.Log();
  EXPECT_EQ(kestro.Count("Response body:\nRECEIPT 42 for report.csv"), 1u) << "a text body is logged whole";
  ExpectNoPasswordLogged();
}

TEST_P(HttpDeliveryEndToEnd, TheStatusPicksTheChainAndABinaryBodyIsLoggedAsItsSize) {
  server.Answer("refusing", "409 Conflict", "image/png", std::string(1234, '\x89'));
  Start("/refusing/", "\"response200\"=\"delete\"\n\"response409\"=\"retry 600\"\n");
  dir.Write("in/kept.dat", "kept");
  ASSERT_TRUE(kestro.WaitForLog("In drop: response 409 triggers action 'retry 600'")) << kestro.Log();
  EXPECT_EQ(kestro.Count("In drop: sending of 'kept.dat' returned 409 Conflict"), 1u) << kestro.Log();
  EXPECT_EQ(kestro.Count("Got 1234 bytes of image/png"), 1u) << kestro.Log();
  EXPECT_EQ(kestro.Count("Response body:"), 0u);
  EXPECT_EQ(ReadFile(dir / "in/kept.dat"), "kept") << "nothing is deleted on 409";
  ExpectNoPasswordLogged();
}

INSTANTIATE_TEST_SUITE_P(HttpAndHttps, HttpDeliveryEndToEnd, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

}  // namespace
