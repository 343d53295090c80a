// Delivery by HTTP and HTTPS end to end: the real "kestro interactive"
// program watches a directory and POSTs its files to a real server (python3's
// http.server) on 127.0.0.1; the answer's status picks the response actions,
// which may store the answer's body in place of the file.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/unique_fd.h"
#include "tests/fakes/http_test_server.h"
#include "tests/service/app/kestro_process.h"

namespace {

namespace fs = std::filesystem;

// Waits up to 20 s for `name` to be created in the directory `watch` (an
// inotify fd watching IN_CREATE) watches.
bool WaitForCreation(int watch, const std::string& name) {
  alignas(inotify_event) char buffer[4096];
  pollfd ready{watch, POLLIN, 0};
  while (poll(&ready, 1, 20000) == 1) {
    const ssize_t got = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && name == event->name) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return false;
}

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

// A crash while replacefile puts the answer in place, then a restart: the
// original data stays in the backup, and neither the backup nor the answer
// goes to the server again (the backup's replacefile would rewrite it in
// place). The program is killed as soon as it creates the file the answer is
// written to (the directory's watch reports it), so the answer may or may not
// have taken the file's name by then.
TEST_P(HttpDeliveryEndToEnd, AKillWhileReplaceFileWritesLosesNothingAndSendsNothingTwice) {
  server.Answer("receipts", "200 OK", "text/plain", "RECEIPT");
  platform::UniqueFd watch(inotify_init1(IN_CLOEXEC));
  ASSERT_GE(inotify_add_watch(watch.get(), (dir / "in").c_str(), IN_CREATE), 0);
  Start("/receipts/in", "\"response200\"=\"replacefile\"\n");
  dir.Write("report.csv", "ORIGINAL-DATA");
  fs::rename(dir / "report.csv", dir / "in/report.csv");  // appears whole
  ASSERT_TRUE(WaitForCreation(watch.get(), ".report.csv.kestro-replace")) << kestro.Log();
  kestro.Kill();
  ASSERT_EQ(ReadFile(dir / "in/report.bak"), "ORIGINAL-DATA");

  kestro.Restart();
  dir.Write("later.csv", "LATER");  // served after anything due from before
  fs::rename(dir / "later.csv", dir / "in/later.csv");
  ASSERT_TRUE(kestro.WaitForLog("replaced contents of file '" + dir / "in/later.csv" + "'")) << kestro.Log();
  ASSERT_EQ(server.RequestCount(), 2) << kestro.Log();
  EXPECT_EQ(server.Received(1).body, "ORIGINAL-DATA");
  EXPECT_EQ(server.Received(2).body, "LATER");
  EXPECT_EQ(ReadFile(dir / "in/report.bak"), "ORIGINAL-DATA");
  if (fs::exists(dir / "in/report.csv")) {
    EXPECT_EQ(ReadFile(dir / "in/report.csv"), "RECEIPT") << "the answer, complete, or nothing";
  }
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
