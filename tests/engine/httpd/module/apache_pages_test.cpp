// Pages of a page tree served by mod_strovane in a real Apache httpd, against
// curl on 127.0.0.1: the same answers as strovane-cli request gives, the
// client's cache, posted forms, edited pages and parallel clients.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "tests/engine/httpd/module/apache_engine_suite.h"
#include "tests/engine/pages/serving/page_tree.h"

namespace {

// Fetches pages with curl from the served instance and compares status lines, headers and bytes
// with expected values and, for one page, with the answer of the command line. WriteTree puts the
// page tree in a directory named after the instance; the suite start and CliRequest both pass it
// on, so the two sides answer from equal trees. Get splits curl's output into an Answer for the
// tests to take apart. The tests share the suite's server, and the one about edited pages adds a
// file to its tree.
class ApachePagesTest : public ApacheEngineSuite {
 protected:
  static void SetUpTestSuite() { StartServer(16, WriteTree); }

  static void WriteTree(const EngineInstance& instance) { WritePageTree(SourceOf(instance)); }
  static std::string SourceOf(const EngineInstance& instance) { return *dir_ / (instance.name() + "-pages"); }
  static std::string Url(const std::string& path) { return server_->Url("/app" + path); }
  static Answer Get(const std::string& path, std::vector<std::string> more = {}) {
    // With -D- curl writes the response head to standard output ahead of the body, which gives
    // SplitAnswer both in one text.
    more.insert(more.begin(), "-D-");
    more.push_back(Url(path));
    const ProgramRun run = Curl(more);
    EXPECT_EQ(run.status, 0) << path;
    return SplitAnswer(run.out);
  }
  // strovane-cli request of `path` on an instance with the same page tree.
  static Answer CliRequest(const std::string& path) { return RunCliRequest(KESTRO_STROVANE_CLI, {path}, WriteTree); }
};

TEST_F(ApachePagesTest, PagesAreAnsweredAsStrovaneCliRequestShowsThem) {
  // The value of y decodes to <b>, and the page has to show it escaped.
  const Answer served = Get("/public/show.zml?x=1&y=%3Cb%3E");
  EXPECT_EQ(served.StatusLine(), "HTTP/1.1 200 OK") << served.head;
  EXPECT_EQ(served.body, ShownPage("1", "&lt;b&gt;"));
  EXPECT_EQ(served.body, CliRequest("/public/show.zml?x=1&y=%3Cb%3E").body);

  struct Case {
    const char* path;
    const char* status_line;
    const char* in_body;
  };
  // The third column is a fragment looked for anywhere in the body: the target for the redirect,
  // the path for a refused or missing page, and the end of the message with its line number for
  // the parse error.
  const Case cases[] = {
      {"/public/sub", "HTTP/1.1 302 Moved", "/app/public/sub/"},
      {"/public/sub/", "HTTP/1.1 200 OK", "sub index"},
      {"/public/docs/a/b.zml", "HTTP/1.1 200 OK", "handler for /a/b.zml"},
      {"/public/missing.zml", "HTTP/1.1 404 Not Found", "/public/missing.zml"},
      {"/public/_lib.zml", "HTTP/1.1 403 Forbidden", "/public/_lib.zml"},
      {"/public/broken.zml", "HTTP/1.1 500 Parse Error", "/public/broken.zml', line 4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Answer answer = Get(c.path);
    EXPECT_EQ(answer.StatusLine(), c.status_line);
    EXPECT_NE(answer.body.find(c.in_body), std::string::npos) << answer.body;
  }
  EXPECT_EQ(Get("/public/sub").Header("Location"), "/app/public/sub/");
}

TEST_F(ApachePagesTest, TheLastModifiedDateSentBackIsAnswered304) {
  const Answer first = Get("/public/show.zml");
  const std::string modified = first.Header("Last-Modified");
  // Without a date the conditional requests below would test nothing, so the test stops here.
  ASSERT_NE(modified, "") << first.head;
  const Answer again = Get("/public/show.zml", {"-H", "If-Modified-Since: " + modified});
  EXPECT_EQ(again.StatusLine(), "HTTP/1.1 304 Not Modified") << again.head;
  EXPECT_EQ(again.body, "");
  // A client that sends no-cache gets the whole page, even though its date is still current.
  EXPECT_EQ(Get("/public/show.zml", {"-H", "If-Modified-Since: " + modified, "-H", "Cache-Control: no-cache"})
                .StatusLine(),
            "HTTP/1.1 200 OK");
}

TEST_F(ApachePagesTest, PostedFormFieldsAreShown) {
  // With -F curl posts multipart/form-data, with --data a URL-encoded form; the page must see the
  // same fields from both.
  EXPECT_EQ(Get("/public/show.zml", {"-F", "x=first", "-F", "y=second"}).body, ShownPage("first", "second"));
  EXPECT_EQ(Get("/public/show.zml", {"--data", "x=1&y=2"}).body, ShownPage("1", "2"));
}

TEST_F(ApachePagesTest, AnEditedPageIsAnsweredAnewOnceItsFileIsLookedAt) {
  const std::string page = SourceOf(*instance_) + "/public/edited.zml";
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // request goes out.
  std::ofstream(page) << "first";
  EXPECT_EQ(Get("/public/edited.zml").body, "first");
  std::ofstream(page) << "second version";
  // A file that changed lately is looked at every second.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string body;
  // Any body other than the old text ends the loop, an error page too; the comparison below then
  // shows what came.
  while ((body = Get("/public/edited.zml").body) == "first" && std::chrono::steady_clock::now() < deadline) {
  }
  EXPECT_EQ(body, "second version");
}

TEST_F(ApachePagesTest, ParallelClientsAreAllAnswered) {
  std::vector<std::future<Answer>> clients;
  for (int i = 0; i < 20; ++i) {
    // The index is captured by value because the loop variable changes while the thread runs.
    clients.push_back(std::async(std::launch::async, [i] { return Get("/public/show.zml?x=" + std::to_string(i)); }));
  }
  for (int i = 0; i < 20; ++i) {
    const Answer answer = clients[static_cast<size_t>(i)].get();
    EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK") << i;
    // Each client sent its own x, so an answer handed to the wrong client would show; y was not
    // sent and appears empty.
    EXPECT_EQ(answer.body, ShownPage(std::to_string(i), "")) << i;
  }
}

}  // namespace
