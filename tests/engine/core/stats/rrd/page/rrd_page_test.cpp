// The statistics graph pages through the whole road of a request, with the
// real rrdtool drawing from a database in the instance's log directory.
#include "engine/core/stats/rrd/page/rrd_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/global/background_worker.h"
#include "engine/core/global/gaction.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/stats/rrd/rrd_database.h"
#include "engine/values/scopes/gscope.h"
#include "tests/engine/core/request/request_test_fixture.h"
#include "tests/engine/core/stats/rrd/rrd_test_tools.h"

namespace {

// Hands "/sysinfo..." paths to the graph pages as the system-information
// area does: the rest of the path, with the query in the "input" scope.
class SysinfoAction : public GAction {
 public:
  bool RunAction(ThreadRequest&, const GStr&) override { return true; }
  void ViewSysinfo(ThreadRequest& thread_request, const GStr& path) override {
    auto& request = dynamic_cast<GHttpRequest&>(thread_request);
    refptr<GScope> input = new GScope("input");
    request.PushScope(input.get());
    // Pops the scope however the method is left, also when the page ends in an exception, so that
    // the request's scopes stay balanced.
    struct PopAtEnd {
      GHttpRequest& request;
      ~PopAtEnd() { request.PopScope(); }
    } pop{request};
    request.ParseQuery(input.get(), request.GetQuery().c_str());
    // "/sysinfo/rrd/reqs-2h.png" is passed on as "/rrd/reqs-2h.png". The path must be at least as
    // long as the prefix, or substr throws.
    ShowRrdPage(request, path.view().substr(std::strlen("/sysinfo")));
  }
};

class SysinfoGlobal : public GGlobal {
 public:
  SysinfoGlobal() : GGlobal(false, "t") {}

 protected:
  // The application object owns what it makes.
  GAction* CreateAction() override { return new SysinfoAction(); }
};

using Answer = EcbTestHost::Answer;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RRDPageTest : public RequestTest {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a machine without rrdtool
  // reports this one message instead of many odd ones.
  void SetUp() override { ASSERT_FALSE(RrdToolPath().empty()) << "rrdtool is not installed (scripts/install-deps.sh)"; }

  // Starts the application with `settings` (registry value lines).
  void StartSysinfo(const std::string& settings) {
    global_.reset();  // before the registry it watches
    Configure(settings);
    global_.reset(new SysinfoGlobal());
    started_ = global_->Init();
    ASSERT_TRUE(started_) << global_->GetHaltText().str();
  }
  // Starts with the real rrdtool and a database holding a few minutes.
  void StartWithDatabase() {
    StartSysinfo("\"rrdtool\"=\"" + RrdToolPath() + "\"\n");
    RrdTool tool;
    tool.program = GStr(RrdToolPath().c_str());
    tool.log_directory = GStr(log_dir().c_str());
    // The clock counts microseconds while the time given here is in seconds, one hour before the
    // fake clock's present.
    CreateRRD(tool, clock_.NowMicros() / 1000000 - 3600);
  }

  Answer Get(const std::string& path, const std::string& query = std::string()) {
    EcbTestHost host("GET", path, query);
    host.SetVariable("REMOTE_ADDR", "127.0.0.1");
    // The application's own URL, with which the links and image addresses in the pages begin.
    host.SetVariable("URL", "/strovane");
    global_->ProcessRequest(host.ecb());
    // The answer may still be on its way when ProcessRequest returns, so it is read only after the
    // completions are in.
    host.AwaitCompletions();
    return host.SentAnswer();
  }
};

TEST_F(RRDPageTest, TheIndexOffersTheSpansAndShowsTheFourGraphsOfTheChosenOne) {
  StartWithDatabase();
  struct Case {
    const char* path;
    const char* query;
    const char* selected;  // the bold link
    const char* images;    // the span of the four images
  };
  // The path with and without the closing slash and the one with index.html all lead to the index.
  // Without a query the span is -2h.
  const Case cases[] = {
      {"/sysinfo/rrd", "", "<b><a href=\"?s=-2h\">2 hours</a></b>", "-2h"},
      {"/sysinfo/rrd/", "", "<b><a href=\"?s=-2h\">2 hours</a></b>", "-2h"},
      {"/sysinfo/rrd/index.html", "s=-26h", "<b><a href=\"?s=-26h\">1 day</a></b>", "-26h"},
      {"/sysinfo/rrd/", "s=-3mon", "<b><a href=\"?s=-3mon\">3 months</a></b>", "-3mon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + "?" + c.query);
    const Answer answer = Get(c.path, c.query);
    EXPECT_EQ(answer.status, "200 OK");
    EXPECT_TRUE(Has(answer.headers, "Content-Type: text/html")) << answer.headers;
    EXPECT_TRUE(Has(answer.body, "<title>Sysinfo: RRD Graphs</title>")) << answer.body;
    EXPECT_TRUE(Has(answer.body, "<h1><a href=\"/strovane/sysinfo\">Sysinfo</a>: RRD Graphs</h1>")) << answer.body;
    EXPECT_TRUE(Has(answer.body, c.selected)) << answer.body;
    for (const char* graph : {"reqs", "queue", "proc", "cpu"}) {
      // The minus of the span is also the dash in the file name: "reqs" and "-26h" make
      // "reqs-26h.png".
      const std::string image = std::string("<img src=\"/strovane/sysinfo/rrd/") + graph + c.images + ".png\">";
      EXPECT_TRUE(Has(answer.body, image)) << image << "\n" << answer.body;
    }
  }
  // A span of no link selects nothing and is not shown.
  const Answer odd = Get("/sysinfo/rrd/", "s=%3Cb%3E");
  EXPECT_FALSE(Has(odd.body, "<b><a")) << odd.body;
  EXPECT_FALSE(Has(odd.body, "<b>\"")) << odd.body;
  EXPECT_TRUE(Has(odd.body, "/sysinfo/rrd/reqs-2h.png")) << odd.body;
}

TEST_F(RRDPageTest, AGraphIsAPngWithItsLengthAndNoCaching) {
  StartWithDatabase();
  // Each of the four graphs is asked for once, each with another span.
  for (const char* name : {"reqs-2h.png", "queue-26h.png", "proc-3mon.png", "cpu-12h.png"}) {
    SCOPED_TRACE(name);
    const Answer answer = Get(std::string("/sysinfo/rrd/") + name);
    EXPECT_EQ(answer.status, "200 OK");
    EXPECT_EQ(answer.body.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << "the PNG signature";
    EXPECT_GT(answer.body.size(), 1024u) << "more than one piece";
    EXPECT_TRUE(Has(answer.headers, "Content-Type: image/png\r\n")) << answer.headers;
    // The length is that of the whole body as received. That holds only if the image is neither
    // compressed nor sent in chunks, hence the two checks on the encodings below.
    EXPECT_TRUE(Has(answer.headers, "Content-Length: " + std::to_string(answer.body.size()) + "\r\n"))
        << answer.headers;
    // The fake clock stands at 2026-12-10 19:45:10 UTC.
    EXPECT_TRUE(Has(answer.headers, "Last-Modified: Thu, 10 Dec 2026 19:45:10 GMT\r\n")) << answer.headers;
    // A date long past tells the browser to ask again each time, so that a graph never shows old
    // figures.
    EXPECT_TRUE(Has(answer.headers, "Expires: Thu, 01 Jan 1970 00:00:00 GMT\r\n")) << answer.headers;
    EXPECT_FALSE(Has(answer.headers, "Transfer-Encoding")) << answer.headers;
    EXPECT_FALSE(Has(answer.headers, "Content-Encoding")) << answer.headers;
  }
}

TEST_F(RRDPageTest, ANameOfNoGraphOrSpanIsNotFoundWithItsReason) {
  StartWithDatabase();
  struct Case {
    const char* name;
    const char* reason;
  };
  // The names starting with "reqs-" get as far as the image check and fail there on span or
  // ending; the others are refused as paths. A name must match as a whole: a valid span followed
  // by a space and more text, encoded or not, is no span.
  const Case cases[] = {
      {"reqs.png", "Invalid path!"},
      {"reqs-2h.gif", "Illegal image!"},
      {"reqs-5h.png", "Illegal image!"},
      {"reqs-2h%20--x.png", "Illegal image!"},
      {"reqs-2h --x.png", "Illegal image!"},
      {"reqs-2h%20DEF:x=/etc/passwd:a:AVERAGE.png", "Illegal image!"},
      {"other.png", "Invalid path!"},
      {"../stats.rrd", "Invalid path!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Past the repeated errors' slow-down and abuse periods.
    clock_.AdvanceMs(301000);
    const Answer answer = Get(std::string("/sysinfo/rrd/") + c.name);
    EXPECT_EQ(answer.status, "404 Not Found");
    EXPECT_TRUE(Has(answer.body, "was not found: " + std::string(c.reason))) << answer.body;
    EXPECT_TRUE(Has(answer.body, "/strovane/sysinfo/rrd/")) << "the URL is named\n" << answer.body;
  }
  // The refusal has to come before any drawing, so the log directory must hold no image after all
  // the cases.
  for (const auto& entry : std::filesystem::directory_iterator(log_dir())) {
    EXPECT_NE(entry.path().extension(), ".png") << "nothing was drawn: " << entry.path();
  }
}

TEST_F(RRDPageTest, AGraphThatCannotBeDrawnIsNotFoundWithRrdtoolsReason) {
  // Without the "rrdtool" setting.
  StartSysinfo("");
  Answer answer = Get("/sysinfo/rrd/reqs-2h.png");
  EXPECT_EQ(answer.status, "404 Not Found");
  EXPECT_TRUE(Has(answer.body, "was not found: RRDtool or Log Dir missing!")) << answer.body;

  // With rrdtool but no database to draw from yet.
  StartSysinfo("\"rrdtool\"=\"" + RrdToolPath() + "\"\n");
  answer = Get("/sysinfo/rrd/cpu-12h.png");
  EXPECT_EQ(answer.status, "404 Not Found");
  EXPECT_TRUE(Has(answer.body, "was not found: No statistics yet")) << answer.body;
}

}  // namespace
