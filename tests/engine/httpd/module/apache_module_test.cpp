// mod_strovane in a real Apache httpd, serving the tests' echo application,
// against curl and raw clients on 127.0.0.1.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/httpd/module/http_exchange.h"
#include "tests/fakes/apache_server.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Requests with "Host: stall.test" get a short Timeout.
constexpr int kStallTimeoutSeconds = 2;

// One httpd with the echo module serves all tests of this suite, which ask it through curl or a
// raw Connection and compare the answers with Pattern or Binary data. The error log and the
// temporary directory are shared as well, so log checks look for texts particular to their test
// and the files written have names of their own.
class ApacheModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    ApacheServer::Options options;
    options.module = KESTRO_ECHO_MODULE;
    // httpd uses the first virtual host for a Host that matches none, so only requests naming
    // stall.test get the short Timeout.
    options.more_config = "<VirtualHost *:*>\n  ServerName 127.0.0.1\n</VirtualHost>\n"
                          "<VirtualHost *:*>\n  ServerName stall.test\n  Timeout " +
                          std::to_string(kStallTimeoutSeconds) + "\n</VirtualHost>\n";
    server_ = new ApacheServer(dir_->path(), options);
    // The result is kept and not asserted here; SetUp then fails each test with the server's own
    // account of the problem.
    started_ = server_->Start();
  }
  static void TearDownTestSuite() {
    // The server goes before the directory it was given to run in.
    delete server_;
    delete dir_;
  }
  void SetUp() override { ASSERT_TRUE(started_) << server_->problem(); }

  static std::string Url(const std::string& path) { return server_->Url(path); }
  static int Port() { return server_->port(); }
  static std::string Write(const std::string& name, const std::string& contents) { return dir_->Write(name, contents); }

  // Bytes of every value, in no short repeating order.
  static std::string Binary(size_t size) {
    std::string data(size, '\0');
    // Since 7 is odd, i * 7 passes through all 256 values, and i / 251 shifts the sequence by one
    // every 251 bytes. So byte 0 is 0, but byte 256 is (1792 + 1) % 256 = 1, and data displaced by
    // 256 bytes does not compare equal.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return data;
  }

  static TempDir* dir_;
  static ApacheServer* server_;
  static bool started_;
};

TempDir* ApacheModuleTest::dir_ = nullptr;
ApacheServer* ApacheModuleTest::server_ = nullptr;
bool ApacheModuleTest::started_ = false;

// Reads NAME=value lines into a map, splitting at the first equals sign: "QUERY=q=%41+b&x" gives
// the name QUERY and the value "q=%41+b&x". Lines without an equals sign are skipped, and of a
// repeated name the last value stays.
std::map<std::string, std::string> Lines(const std::string& body) {
  std::map<std::string, std::string> values;
  size_t at = 0;
  while (at < body.size()) {
    const size_t end = body.find('\n', at);
    // On a last line without a line break, end is npos and the length is far too large; substr
    // cuts it at the end of the body, and the loop then breaks off.
    const std::string line = body.substr(at, end - at);
    const size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return values;
}

TEST_F(ApacheModuleTest, HandsTheExtensionTheRequestAndItsServerVariables) {
  // The path holds two UTF-8 letters: %C3%A4 is the single byte E4 in 1252, while %CE%A9, the
  // Greek omega, has no place there. The query has %41 and a plus sign to show that neither is
  // decoded.
  const ProgramRun run = Curl({"-H", "X-Test: v1", "-H", "Content-Type: text/x-test", "-A", "agent/1",
                               Url("/app/vars/r%C3%A4k%CE%A9?q=%41+b&x")});
  ASSERT_EQ(run.status, 0);
  std::map<std::string, std::string> v = Lines(run.out);
  const std::map<std::string, std::string> expected = {
      {"URL", "/app"},
      {"PATH_INFO", "/vars/r\xE4k?"},  // decoded, in 1252, "?" for what 1252 lacks
      {"QUERY", "q=%41+b&x"},          // as received
      {"QUERY_STRING", "q=%41+b&x"},
      {"METHOD", "GET"},
      {"REQUEST_METHOD", "GET"},
      {"REMOTE_ADDR", "127.0.0.1"},
      {"REMOTE_HOST", "127.0.0.1"},
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"SERVER_NAME", "127.0.0.1"},
      {"SERVER_PORT", std::to_string(Port())},
      {"HTTPS", "off"},
      {"HTTP_X_TEST", "v1"},
      {"HTTP_USER_AGENT", "agent/1"},
      {"CONTENT_TYPE", "text/x-test"},
      {"CONTENT_TYPE_FIELD", "text/x-test"},
      {"CONTENT_LENGTH", "0"},
      {"REMOTE_USER", ""},
      {"HTTP_NO_SUCH_HEADER", "<error 1413>"},
      {"NO_SUCH_VARIABLE", "<error 1413>"},
      {"VERSION", "7"},
      {"SIZE_OK", "1"},
      {"SHORT_BUFFER_PROBLEMS", ""},  // a short buffer gets FALSE, 122 and the size needed
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(v[name], value) << name;
  // The line breaks inside this value arrive as a written-out backslash r and backslash n, which
  // keeps the whole header block on one line for Lines.
  EXPECT_NE(v["ALL_RAW"].find("X-Test: v1\\r\\n"), std::string::npos) << v["ALL_RAW"];
  EXPECT_NE(v["ALL_RAW"].find("Host: 127.0.0.1:" + std::to_string(Port()) + "\\r\\n"), std::string::npos);
}

TEST_F(ApacheModuleTest, HeadRequestsGetTheHeadAlone) {
  const ProgramRun run = Curl({"-I", Url("/app/page?size=5000")});
  ASSERT_EQ(run.status, 0);
  const Answer answer = SplitAnswer(run.out);
  EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK");
  EXPECT_EQ(answer.Header("X-Page"), "yes");
  EXPECT_EQ(answer.Header("Content-Type"), "text/html");
  EXPECT_EQ(answer.body, "");
}

TEST_F(ApacheModuleTest, Http10ClientsGetTheEnginesContentLength) {
  const ProgramRun run = Curl({"--http1.0", "-D-", Url("/app/page?size=5000")});
  ASSERT_EQ(run.status, 0);
  const Answer answer = SplitAnswer(run.out);
  EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK") << "httpd names its own version";
  // The same page goes out chunked to an HTTP/1.1 client, but HTTP/1.0 has no chunked coding, so
  // here the length has to be in the head.
  EXPECT_EQ(answer.Header("Content-Length"), "5000");
  EXPECT_EQ(answer.Header("Transfer-Encoding"), "");
  EXPECT_EQ(answer.body, Pattern(5000));
}

TEST_F(ApacheModuleTest, BodiesOfAnnouncedLengthArriveWholeOnAKeptConnection) {
  struct Case {
    size_t size;
    size_t piece;
  };
  // Around the most the module gathers before it sends (64 KB).
  const Case cases[] = {{1, 1}, {2048, 2048}, {65536, 2048}, {65537, 2048}, {102400, 2048}, {65535, 65536},
                        {300007, 2900}};
  // 65536 bytes are exactly 32 pieces of 2048, and 65537 leave one byte over. The piece of 65536
  // is larger than its whole body of 65535, and 300007 bytes make 103 pieces of 2900 with 1307
  // left.
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + ", pieces of " + std::to_string(c.piece));
    const std::string url = Url("/app/sized?size=" + std::to_string(c.size) + "&piece=" + std::to_string(c.piece));
    // Twice on one connection: a body sent short or long would spoil the next answer.
    const ProgramRun run = Curl({url, url});
    ASSERT_EQ(run.status, 0);
    // The comparison sits inside EXPECT_TRUE so that a failure prints a byte count and not two
    // bodies of up to 600014 bytes.
    EXPECT_TRUE(run.out == Pattern(c.size) + Pattern(c.size)) << run.out.size() << " bytes came";
  }
}

TEST_F(ApacheModuleTest, WhatAnAnnouncedBodyBeganWithComesBeforeTheRequestBodyIsRead) {
  // The client sends the rest of its body only once the answer has begun,
  // as a client of a full-duplex exchange may.
  Connection client(Port());
  ASSERT_TRUE(client.connected());
  const std::string body = Binary(100000);
  // Only 60000 of the announced 100000 bytes go out now, so a server that wanted the whole request
  // body first would have to wait for the client.
  ASSERT_TRUE(client.Send("POST /app/sized?size=100000&piece=2048&read=10240 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Content-Length: 100000\r\nConnection: close\r\n\r\n" +
                          body.substr(0, 60000)));
  // The first 10240 bytes are well below the 64 KB the module may gather. Were they held back
  // while the request body is read, client and server would wait for each other.
  ASSERT_NE(client.ReadUntil(Pattern(10240)).find(Pattern(10240)), std::string::npos);
  ASSERT_TRUE(client.Send(body.substr(60000)));
  // The request's "Connection: close" gives ReadAll an end to read to; on a kept connection the
  // server would leave it open after the answer.
  const Answer answer = SplitAnswer(client.ReadAll());
  EXPECT_EQ(answer.Header("Content-Length"), "100000") << answer.head;
  EXPECT_TRUE(answer.body == Pattern(100000)) << answer.body.size() << " bytes came";
}

TEST_F(ApacheModuleTest, TheEnginesChunkFramingIsTakenOffAndHttpdFramesOnce) {
  // With --raw curl leaves the chunk framing in the body, so the test sees what httpd sent and
  // takes it apart with Dechunked.
  const ProgramRun raw = Curl({"--raw", "-D-", Url("/app/page?size=10000")});
  ASSERT_EQ(raw.status, 0);
  const Answer answer = SplitAnswer(raw.out);
  EXPECT_EQ(answer.Header("Transfer-Encoding"), "chunked");
  // The second search starts one character after the first hit, so it finds only a further
  // Transfer-Encoding line, the mark of a body framed twice.
  EXPECT_EQ(answer.head.find("Transfer-Encoding", answer.head.find("Transfer-Encoding") + 1), std::string::npos);
  EXPECT_EQ(Dechunked(answer.body), Pattern(10000));
}

TEST_F(ApacheModuleTest, FramingSplitAnywhereWithExtensionsComesOutWhole) {
  const ProgramRun raw = Curl({"--raw", Url("/app/chunked?size=50000&piece=777")});
  ASSERT_EQ(raw.status, 0);
  EXPECT_EQ(Dechunked(raw.out), Pattern(50000));
  // httpd 2.4 frames HTTP/1.1 bodies without trailers: the ETag trailer the
  // extension sent does not reach the client.
  EXPECT_EQ(raw.out.substr(raw.out.size() - 5), "0\r\n\r\n");
}

TEST_F(ApacheModuleTest, AsynchronousWritesChainFromTheCompletionThread) {
  const ProgramRun run = Curl({Url("/app/async?size=300000&piece=2900")});
  ASSERT_EQ(run.status, 0);
  // The tail "\nchain ok\n" is 10 bytes, so 300010 are expected. The size is compared first, as it
  // tells a lost or doubled piece more plainly than the contents do.
  EXPECT_EQ(run.out.size(), 300000u + std::string("\nchain ok\n").size());
  EXPECT_EQ(run.out, Pattern(300000) + "\nchain ok\n");
}

TEST_F(ApacheModuleTest, AMultipartUploadOf2MbReachesTheExtensionWhole) {
  const std::string content = Binary(2 * 1024 * 1024);
  const std::string file = Write("upload.bin", content);
  const ProgramRun run = Curl({"-D-", "-F", "file=@" + file + ";type=application/octet-stream", Url("/app/echo")});
  ASSERT_EQ(run.status, 0);
  const Answer answer = SplitAnswer(run.out);
  ASSERT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK") << answer.body;
  // The extension's count, the announced length and the bytes echoed have to agree, which rules
  // out a loss on the way in as well as on the way out.
  EXPECT_EQ(answer.Header("X-Total"), answer.Header("X-Content-Length"));
  EXPECT_EQ(answer.Header("X-Total"), std::to_string(answer.body.size()));
  const unsigned long available = std::stoul(answer.Header("X-Available"));
  EXPECT_GT(available, 0u);
  // At most 49152 of the more than 2097152 bytes are at hand when the extension is called, so the
  // test also covers the reads that fetch the rest.
  EXPECT_LE(available, 48u * 1024u);
  // The first line of a multipart body is the boundary with its two leading dashes, so adding "--"
  // to it gives the closing delimiter searched for below.
  const std::string boundary = answer.body.substr(0, answer.body.find("\r\n"));
  ASSERT_EQ(boundary.substr(0, 2), "--");
  // The blank line before the content and the delimiter right after it leave no room for a byte
  // added or lost at either end of the file.
  EXPECT_NE(answer.body.find("\r\n\r\n" + content + "\r\n" + boundary + "--\r\n"), std::string::npos);
}

TEST_F(ApacheModuleTest, AChunkedRequestBodyReachesTheExtensionWhole) {
  const std::string content = Binary(300000);
  const std::string file = Write("chunked.bin", content);
  const ProgramRun run = Curl({"-D-", "-H", "Transfer-Encoding: chunked", "-H", "Content-Type: application/x-test",
                               "--data-binary", "@" + file, Url("/app/echo")});
  ASSERT_EQ(run.status, 0);
  const Answer answer = SplitAnswer(run.out);
  // This is 2^32 - 1, a 32-bit count with every bit set, so the extension cannot count down to the
  // end of the body and has to read until nothing more comes.
  EXPECT_EQ(answer.Header("X-Total"), "4294967295") << "a chunked body's length is unknown";
  EXPECT_TRUE(answer.body == content) << "the body came back with " << answer.body.size() << " bytes";
}

TEST_F(ApacheModuleTest, ASlowClientsBodyArrivesWhole) {
  Connection client(Port());
  ASSERT_TRUE(client.connected());
  const std::string body = Binary(2000);
  ASSERT_TRUE(client.Send("POST /app/echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2000\r\n"
                          "Connection: close\r\n\r\n"));
  // The head has gone out alone, and the body follows in 20 pieces of 100 bytes, about 400 ms in
  // all, so the extension has to put it together from many short reads.
  for (size_t at = 0; at < body.size(); at += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the client's pace
    ASSERT_TRUE(client.Send(body.substr(at, 100)));
  }
  const Answer answer = SplitAnswer(client.ReadAll());
  EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK");
  EXPECT_TRUE(answer.body == body) << answer.body.size() << " bytes came back";
}

TEST_F(ApacheModuleTest, AStalledClientsReadTimesOutWith10060) {
  Connection client(Port());
  ASSERT_TRUE(client.connected());
  // The Host header picks the virtual host with the 2 second Timeout. Of the 1000 bytes announced
  // 100 are sent, and the connection stays open, so the read ends by the time limit and not by a
  // disconnect.
  ASSERT_TRUE(client.Send("POST /app/stall HTTP/1.1\r\nHost: stall.test\r\nContent-Length: 1000\r\n"
                          "Connection: close\r\n\r\n" +
                          Binary(100)));
  const Answer answer = SplitAnswer(client.ReadAll());
  // 10060 is the Windows socket error for a timeout; the 100 bytes that did arrive are still
  // counted.
  EXPECT_EQ(answer.body, "read failed 10060 after 100 bytes");
}

TEST_F(ApacheModuleTest, ClientsGoneMidBodyLeaveNoWorkerStuck) {
  // More clients than the child has threads: a worker left in a read would
  // leave the last of them unanswered.
  for (int i = 0; i < 20; ++i) {
    Connection client(Port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.Send("POST /app/drain HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\n" +
                            Binary(60000)));
    // Waiting for this text makes sure that the request has reached the extension before the
    // client goes. A client closed earlier might be dropped by httpd without any read to
    // interrupt.
    ASSERT_NE(client.ReadUntil("reading\n").find("reading\n"), std::string::npos) << "client " << i;
    client.Close();
  }
  // The idle answer is awaited before the last drain is asked about, so that the result read next
  // is that of a drain that has ended.
  const ProgramRun idle = Curl({Url("/app/wait-idle")});
  EXPECT_EQ(idle.out, "idle");
  const ProgramRun last = Curl({Url("/app/last-drain")});
  // 10054 is the Windows socket error for a connection reset by the peer, which sets a vanished
  // client apart from the 10060 of a stalled one.
  EXPECT_NE(last.out.find("error=10054"), std::string::npos) << last.out;
}

TEST_F(ApacheModuleTest, FiftyParallelClientsAreAllAnswered) {
  constexpr int kClients = 50;
  std::vector<pid_t> clients;
  for (int i = 0; i < kClients; ++i) {
    // Odd clients take the asynchronous path and even ones the page, each with a size of its own,
    // so an answer given to the wrong client shows. Client 7, for one, expects 20007 bytes and
    // then the "chain ok" line.
    const std::string path = (i % 2 ? "/app/async?size=" : "/app/page?size=") + std::to_string(20000 + i);
    clients.push_back(StartProgram({"curl", "-s", "--max-time", "60", Url(path)},
                                   dir_->path() + "/parallel-" + std::to_string(i)));
  }
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE("client " + std::to_string(i));
    // All clients were started before the first wait, which is what makes them run side by side.
    // The output file is read only once its curl has exited.
    EXPECT_EQ(WaitProgram(clients[static_cast<size_t>(i)]), 0);
    const std::string expected = Pattern(20000 + static_cast<size_t>(i)) + (i % 2 ? "\nchain ok\n" : "");
    EXPECT_TRUE(ReadFile(dir_->path() + "/parallel-" + std::to_string(i)) == expected);
  }
}

TEST_F(ApacheModuleTest, AnswersTheServerSupportRequests) {
  // The second round has to give the same answers as the first, and it repeats the unhealthy
  // report that the log check below expects to find only once.
  for (int round = 0; round < 2; ++round) {
    const ProgramRun run = Curl({"-D-", Url("/app/support")});
    ASSERT_EQ(run.status, 0);
    const Answer answer = SplitAnswer(run.out);
    EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 203 Partly Mine");
    EXPECT_EQ(answer.Header("X-Kind"), "support");
    EXPECT_EQ(answer.Header("Content-Type"), "text/plain");
    // The maps are compared whole, so a line too many fails like one missing. "0,87" is a refusal
    // with the Windows error for an invalid parameter.
    const std::map<std::string, std::string> expected = {
        {"keep-conn", "1,1"}, {"connected", "1,1"}, {"unhealthy", "111"}, {"flush-flag", "1"},
        {"unknown", "0,87"},  {"head", "1"},        {"second-head", "0,87"},  // one head per response
    };
    EXPECT_EQ(Lines(answer.body), expected);
  }
  const std::string log = server_->ErrorLog();
  const std::string unwell = "reports itself unhealthy: echo is unwell";
  EXPECT_NE(log.find(unwell), std::string::npos) << log;
  // The search goes on one character after the first hit. Both rounds have reported this text by
  // now, so a second entry would show here.
  EXPECT_EQ(log.find(unwell, log.find(unwell) + 1), std::string::npos) << "logged once per text";
  // httpd's log shows the bytes of UTF-8 text escaped.
  EXPECT_NE(log.find("reports itself unhealthy: echo is worse \\xc3\\xa5"), std::string::npos) << "1252 made UTF-8";
}

TEST_F(ApacheModuleTest, RedirectsRefusedHeadsAndMissingAnswers) {
  const Answer redirect = SplitAnswer(Curl({"-D-", Url("/app/redirect")}).out);
  EXPECT_EQ(redirect.StatusLine(), "HTTP/1.1 302 Found");
  EXPECT_EQ(redirect.Header("Location"), "http://example.invalid/target");

  // The extension itself reports the outcome: its head was refused with error 87, and it could
  // still send this answer afterwards.
  EXPECT_EQ(Curl({Url("/app/bad-head")}).out, "refused=1 error=87");

  // With no response from the extension httpd answers in its place, with a 500 by default and with
  // the status the extension left, if it set one, as in the 404 below.
  EXPECT_EQ(SplitAnswer(Curl({"-D-", Url("/app/silent")}).out).StatusLine(), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(SplitAnswer(Curl({"-D-", Url("/app/silent?status=404")}).out).StatusLine(), "HTTP/1.1 404 Not Found");
  EXPECT_NE(server_->ErrorLog().find("Strovane answered /app/silent with no response"), std::string::npos);
}

TEST_F(ApacheModuleTest, MalformedFramingCutsTheResponseOff) {
  const ProgramRun run = Curl({Url("/app/broken-framing")});
  EXPECT_NE(run.status, 0) << "the client sees the response end before its last chunk";
  // The 100 bytes before the bad chunk head still reach the client. Closing the body in the
  // regular way would make them look like the complete answer.
  EXPECT_EQ(run.out, Pattern(100));
  EXPECT_NE(server_->ErrorLog().find("is malformed (a chunk head without a size)"),
            std::string::npos);
}

}  // namespace
