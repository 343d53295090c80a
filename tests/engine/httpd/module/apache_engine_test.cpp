// The engine served by mod_strovane in a real Apache httpd, against curl and
// raw clients on 127.0.0.1: its own pages as browsers and uploads meet them.
// Most use the index redirect: an error page repeated from one client slows
// down and soon refuses that client, as the engine does with abusers.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/httpd/module/apache_engine_suite.h"
#include "tests/fakes/http_body_decoding.h"

namespace {

class ApacheEngineTest : public ApacheEngineSuite {
 protected:
  static constexpr int kThreads = 16;

  static void SetUpTestSuite() { StartServer(kThreads); }

  static std::string Url(const std::string& path) { return server_->Url(path); }
  static int Port() { return server_->port(); }

  // strovane-cli request of `path` (with `options` before it), on an
  // instance of its own.
  template <class... Options>
  static Answer CliRequest(const Options&... options_and_path) {
    return RunCliRequest(KESTRO_STROVANE_CLI, {std::string(options_and_path)...});
  }
};

// What two requests of the threads page share: the page without its count
// of threads, with the row of the page's own request only (the others, the
// background thread's too, show what each thread is doing), its thread id
// left out.
std::string StableThreadsPage(const std::string& page) {
  static const std::regex count("Hash has \\d+ entries in \\d+ buckets\\.<br>\n");
  static const std::regex row("<tr><td>[ 0-9A-F]+</td>([\\s\\S]*?)</tr>\n");
  const std::string text = std::regex_replace(page, count, "");
  std::string stable;
  size_t at = 0;
  for (auto match = std::sregex_iterator(text.begin(), text.end(), row); match != std::sregex_iterator(); ++match) {
    stable += text.substr(at, static_cast<size_t>(match->position()) - at);
    const std::string cells = (*match)[1];
    if (cells.find("<td>(you)</td>") != std::string::npos) stable += "<tr><td>id</td>" + cells + "</tr>\n";
    at = static_cast<size_t>(match->position() + match->length());
  }
  return stable + text.substr(at);
}

// The engine's "not found" page of `path` (below /app) as it reads: the
// page's file is missing.
std::string NotFoundText(const std::string& path) {
  return "The requested URL <b>" + path + "</b> was not found: The system cannot find the file specified. (2)";
}

// A few of each: every refusal counts towards the client's abuse rate.
TEST_F(ApacheEngineTest, AnswersWithTheEnginesOwnPages) {
  struct Case {
    const char* method;
    const char* path;
    const char* status_line;
    std::string in_body;
  };
  const Case cases[] = {
      {"GET", "/app", "HTTP/1.1 302 Moved", "<a href=\"/app/index.zml\">"},
      {"GET", "/app/missing.zml?a=1", "HTTP/1.1 302 Moved",
       "<a href=\"/app/public/login.zml?method=GET&amp;target=%2Fmissing%2Ezml%3Fa%3D1\">"},
      {"GET", "/app/public/missing.zml", "HTTP/1.1 404 Not Found", NotFoundText("/public/missing.zml")},
      // The engine sees the decoded path in its own text.
      {"GET", "/app/public/r%C3%A4k.zml", "HTTP/1.1 404 Not Found", NotFoundText("/public/r\xE4k.zml")},
      {"GET", "/app/public/%3Cb%3E.zml", "HTTP/1.1 403 Forbidden", "The requested path '/public/&lt;b&gt;.zml'"},
      {"GET", "/app/a/.b", "HTTP/1.1 403 Forbidden", "The requested path '/a/.b'"},
      {"DELETE", "/app/a", "HTTP/1.1 405 Method Not Allowed", "method <b>DELETE</b> is not allowed for the path <b>/a</b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ProgramRun run = Curl({"-D-", "-X", c.method, Url(c.path)});
    ASSERT_EQ(run.status, 0);
    const Answer answer = SplitAnswer(run.out);
    EXPECT_EQ(answer.StatusLine(), c.status_line);
    EXPECT_EQ(answer.Header("Content-Type"), "text/html");
    EXPECT_NE(answer.body.find(c.in_body), std::string::npos) << answer.body;
  }
  EXPECT_EQ(SplitAnswer(Curl({"-D-", Url("/app")}).out).Header("Location"), "/app/index.zml");
}

// An application without a component for OPTIONS answers it itself, as
// strovane-cli shows it.
TEST_F(ApacheEngineTest, OptionsIsAnsweredWithTheMethodsTheEngineTakes) {
  const ProgramRun run = Curl({"-D-", "-X", "OPTIONS", Url("/app/a")});
  ASSERT_EQ(run.status, 0);
  const Answer served = SplitAnswer(run.out);
  EXPECT_EQ(served.StatusLine(), "HTTP/1.1 200 OK") << run.out;
  EXPECT_EQ(served.Header("Public"), "OPTIONS, GET, HEAD, POST");
  EXPECT_EQ(served.Header("Allow"), "OPTIONS, GET, HEAD, POST");
  EXPECT_EQ(served.body, "");
  EXPECT_EQ(CliRequest("-X", "OPTIONS", "/a").StatusLine(), "HTTP/1.1 200 OK");
}

// The length a client learns: "Content-Length", or the body's when the
// answer came chunked (a run that takes over 100 ms, as on a loaded machine,
// sends what it has so far and goes on chunked).
std::string BodyLength(const Answer& answer) {
  const std::string length = answer.Header("Content-Length");
  return length.empty() ? std::to_string(answer.body.size()) : length;
}

// The same page through strovane-cli request, on an engine of its own: an
// instance with the same settings but another name and log directory (one
// name would make the two engines hand over to each other).
TEST_F(ApacheEngineTest, PagesReadAsStrovaneCliRequestShowsThem) {
  const Answer served = SplitAnswer(Curl({"-D-", Url("/app/public/missing.zml")}).out);
  const Answer shown = CliRequest("/public/missing.zml");
  EXPECT_EQ(served.StatusLine(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(served.StatusLine(), shown.StatusLine());
  EXPECT_EQ(served.Header("Content-Type"), shown.Header("Content-Type"));
  EXPECT_EQ(BodyLength(served), BodyLength(shown));
  EXPECT_EQ(served.body, shown.body);
}

// The threads page of the served engine and the one strovane-cli request
// shows: two processes, so the rows of their other threads, the thread ids
// and the count of threads differ; the rest is the same page.
TEST_F(ApacheEngineTest, TheThreadsPageComesCompressedAndReadsAsTheCliShowsIt) {
  const ProgramRun run = Curl({"-D-", "--compressed", Url("/app/sysinfo/threads")});
  ASSERT_EQ(run.status, 0);
  const Answer served = SplitAnswer(run.out);
  EXPECT_EQ(served.StatusLine(), "HTTP/1.1 200 OK");
  EXPECT_EQ(served.Header("Content-Encoding"), "gzip");
  EXPECT_EQ(served.Header("Content-Type"), "text/html");

  const Answer shown = CliRequest("/sysinfo/threads");
  ASSERT_EQ(shown.StatusLine(), "HTTP/1.1 200 OK");
  const std::string& shown_body = shown.body;
  // The page links within the engine: below the script name when served.
  std::string served_body = served.body;
  for (size_t at = 0; (at = served_body.find("href=\"/app/", at)) != std::string::npos;) served_body.erase(at + 6, 4);
  EXPECT_EQ(StableThreadsPage(served_body), StableThreadsPage(shown_body)) << served_body;
  for (const std::string* body : {&std::as_const(served_body), &shown_body}) {
    EXPECT_NE(body->find("<td>(you)</td><td>/sysinfo/threads<br>"), std::string::npos) << *body;
    EXPECT_NE(body->find("<td>(background thread)"), std::string::npos) << *body;
  }
}

// A client sending its form at 100 bytes/s to a page that reads it is
// refused for its speed once it has been too slow for 10 s.
TEST_F(ApacheEngineTest, ASlowUploaderIsRefusedForItsSpeed) {
  const ProgramRun run = RunProgram({"python3", KESTRO_SLOW_UPLOADER, std::to_string(Port()),
                                     "/app/sysinfo/threads", "5000", "100"});
  ASSERT_EQ(run.status, 0);
  const Answer answer = SplitAnswer(run.out);
  EXPECT_NE(answer.body.find("W035"), std::string::npos) << run.out;
  EXPECT_NE(instance_->ErrorLog().find("POST speed of "), std::string::npos) << instance_->ErrorLog();
}

// The head as the engine makes it: httpd's own Date and Server lines left out.
std::string EngineHead(const Answer& answer) {
  static const std::regex httpd_lines("(Date|Server): [^\r]*\r\n");
  return std::regex_replace(answer.head, httpd_lines, "");
}

// Requests without a session cookie take the engine's cheapest road: each
// answer still carries every header it always had, in the same order.
TEST_F(ApacheEngineTest, RequestsWithoutASessionCookieGetTheWholeHead) {
  struct Case {
    std::vector<std::string> curl;
    const char* head;
  };
  const Case cases[] = {
      {{"-D-", Url("/app/")},
       "HTTP/1.1 302 Moved\r\nLocation: /app/public/login.zml?method=GET&target=%2F\r\n"
       "Expires: Thu, 01 Jan 1970 00:00:00 GMT\r\nContent-Length: 204\r\nVary: Accept-Encoding\r\n"
       "Content-Type: text/html\r\n"},
      {{"-D-", "--http1.0", Url("/app/")},
       "HTTP/1.1 302 Moved\r\nLocation: /app/public/login.zml?method=GET&target=%2F\r\n"
       "Expires: Thu, 01 Jan 1970 00:00:00 GMT\r\nContent-Length: 204\r\nVary: Accept-Encoding\r\n"
       "Connection: close\r\nContent-Type: text/html\r\n"},
      {{"-D-", Url("/app")},
       "HTTP/1.1 302 Moved\r\nLocation: /app/index.zml\r\nExpires: Thu, 01 Jan 1970 00:00:00 GMT\r\n"
       "Cache-Control: private, max-age=0\r\nContent-Length: 171\r\nVary: Accept-Encoding\r\n"
       "Connection: close\r\nContent-Type: text/html\r\n"},
      {{"-D-", "-X", "DELETE", Url("/app/")},
       "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, PUT, POST, OPTIONS\r\n"
       "Expires: Thu, 01 Jan 1970 00:00:00 GMT\r\nCache-Control: private, max-age=0\r\nContent-Length: 565\r\n"
       "Vary: Accept-Encoding\r\nContent-Type: text/html\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.curl.back());
    const ProgramRun run = Curl(c.curl);
    ASSERT_EQ(run.status, 0);
    const Answer answer = SplitAnswer(run.out);
    EXPECT_EQ(answer.Header("Set-Cookie"), "");
    // A slow engine sends a long answer chunked: the framing line is not what this is about.
    static const std::regex framing("(Content-Length: [0-9]+|Transfer-Encoding: chunked)\r\n");
    EXPECT_EQ(std::regex_replace(EngineHead(answer), framing, ""), std::regex_replace(std::string(c.head), framing, ""));
  }
}

TEST_F(ApacheEngineTest, HeadRequestsGetTheHeadAlone) {
  const Answer full = SplitAnswer(Curl({"-D-", Url("/app")}).out);
  const ProgramRun run = Curl({"-I", Url("/app")});
  ASSERT_EQ(run.status, 0);
  const Answer head = SplitAnswer(run.out);
  EXPECT_EQ(head.StatusLine(), "HTTP/1.1 302 Moved");
  EXPECT_EQ(head.Header("Location"), "/app/index.zml");
  EXPECT_EQ(head.Header("Content-Type"), "text/html");
  EXPECT_EQ(head.Header("Content-Length"), full.Header("Content-Length"));
  EXPECT_EQ(head.body, "");
}

TEST_F(ApacheEngineTest, Http10ClientsGetTheLengthOfThePage) {
  const Answer http11 = SplitAnswer(Curl({"-D-", Url("/app")}).out);
  const ProgramRun run = Curl({"--http1.0", "-D-", Url("/app")});
  ASSERT_EQ(run.status, 0);
  const Answer answer = SplitAnswer(run.out);
  EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 302 Moved") << "httpd names its own version";
  EXPECT_EQ(answer.Header("Content-Length"), std::to_string(answer.body.size()));
  EXPECT_EQ(answer.Header("Transfer-Encoding"), "");
  EXPECT_EQ(answer.body, http11.body);
}

TEST_F(ApacheEngineTest, ClientsThatTakeGzipGetThePageCompressed) {
  const Answer plain = SplitAnswer(Curl({"-D-", Url("/app")}).out);
  ASSERT_NE(plain.body.find("<a href=\"/app/index.zml\">"), std::string::npos) << plain.body;
  const ProgramRun run = Curl({"-D-", "-H", "Accept-Encoding: gzip", Url("/app")});
  ASSERT_EQ(run.status, 0);
  const Answer answer = SplitAnswer(run.out);
  EXPECT_EQ(answer.Header("Content-Encoding"), "gzip");
  EXPECT_EQ(answer.Header("Content-Length"), std::to_string(answer.body.size()));
  EXPECT_EQ(Gunzip(answer.body), plain.body);
  // curl's own decoding, as browsers do it.
  EXPECT_EQ(SplitAnswer(Curl({"-D-", "--compressed", Url("/app")}).out).body, plain.body);
}

// No page of the engine reads a request body yet (the echo extension's tests
// show bodies reaching the extension whole): uploads to an engine page get
// its answer whole, while httpd takes care of the unread body.
TEST_F(ApacheEngineTest, UploadsToAnEnginePageGetItsAnswer) {
  const std::string page = SplitAnswer(Curl({"-D-", Url("/app")}).out).body;
  std::string content(2 * 1024 * 1024, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7 + i / 251) % 256);
  const std::string file = dir_->Write("upload.bin", content);
  const std::vector<std::vector<std::string>> uploads = {
      {"-F", "file=@" + file + ";type=application/octet-stream"},
      {"-H", "Transfer-Encoding: chunked", "-H", "Content-Type: application/x-test", "--data-binary", "@" + file},
  };
  for (const std::vector<std::string>& upload : uploads) {
    SCOPED_TRACE(upload[1]);
    std::vector<std::string> args = {"-D-"};
    args.insert(args.end(), upload.begin(), upload.end());
    args.push_back(Url("/app"));
    const ProgramRun run = Curl(args);
    ASSERT_EQ(run.status, 0);
    const Answer answer = SplitAnswer(run.out);
    EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 302 Moved");
    EXPECT_EQ(answer.body, page);
  }
}

TEST_F(ApacheEngineTest, ClientsGoneMidBodyLeaveNoWorkerStuck) {
  // More clients than the child has threads, each gone with most of its
  // body unsent; then every thread is asked at once.
  for (int i = 0; i < 20; ++i) {
    Connection client(Port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.Send("POST /app HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n"
                            "Content-Type: application/octet-stream\r\n\r\n" +
                            std::string(60000, 'x')));
    ASSERT_NE(client.ReadUntil("</html>").find("HTTP/1.1 302 Moved"), std::string::npos) << "client " << i;
    client.Close();
  }
  // Well within the server's Timeout, which would free a stuck worker.
  std::vector<pid_t> clients;
  for (int i = 0; i < kThreads; ++i) {
    clients.push_back(StartProgram({"curl", "-s", "--max-time", "10", Url("/app")},
                                   dir_->path() + "/after-gone-" + std::to_string(i)));
  }
  for (pid_t client : clients) EXPECT_EQ(WaitProgram(client), 0);
}

TEST_F(ApacheEngineTest, FiftyParallelClientsAreAllAnswered) {
  constexpr int kClients = 50;
  std::vector<pid_t> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(StartProgram({"curl", "-s", "--max-time", "60", "-o", "/dev/null", "-w", "%{http_code}",
                                    Url("/app?client=" + std::to_string(i))},
                                   dir_->path() + "/parallel-" + std::to_string(i)));
  }
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE("client " + std::to_string(i));
    EXPECT_EQ(WaitProgram(clients[static_cast<size_t>(i)]), 0);
    EXPECT_EQ(ReadFile(dir_->path() + "/parallel-" + std::to_string(i)), "302");
  }
}

}  // namespace
