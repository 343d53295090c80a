/*
 * Drives the sysinfo pages through the whole request path and compares status, headers and body.
 * View builds a host with a client address and script name, processes the request, waits for its
 * completion and returns the answer. A repeated theme is that a GET shows a page but changes
 * nothing, while a POST with the admin token acts. The log browser tests extend the fixture with a
 * prepared log directory and a file outside it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/action/action_layer.h"
#include "engine/core/global/action_factory.h"
#include "engine/core/global/exit_request.h"
#include "engine/core/sysinfo/sysinfo_input.h"
#include "engine/foundation/errors/glog.h"
#include "tests/engine/core/request/request_test_fixture.h"

namespace {

// Requests through the whole road (GGlobal::ProcessRequest) with the
// engine's own action handler, which hands "/sysinfo" paths to the area.
class SysinfoPages : public RequestTest {
 protected:
  // Installs the action handler that the requests are to reach; the destructor takes it out again,
  // so that later tests do not inherit it.
  SysinfoPages() { InstallActionLayer(); }
  ~SysinfoPages() override { InstallActionFactory(nullptr); }

  using Page = EcbTestHost::Answer;

  // One request of the area from 127.0.0.1 below the script "/app"; a POST
  // carries `form` as its form body.
  Page View(const std::string& method, const std::string& path, const std::string& query = "",
            const std::string& form = "", const std::string& address = "127.0.0.1") {
    EcbTestHost host(method, path, query);
    host.SetVariable("REMOTE_ADDR", address);
    host.SetVariable("URL", "/app");
    if (!form.empty()) {
      host.SetContentType("application/x-www-form-urlencoded");
      host.SetBody(form);
    }
    global_->ProcessRequest(host.ecb());
    // The answer may be read only after the outstanding completions have arrived; before that it
    // could be incomplete.
    host.AwaitCompletions();
    return host.SentAnswer();
  }
  // Asked for at each use and not stored, so a form gets the token valid at that moment.
  static std::string Token() { return AdminToken().str(); }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(SysinfoPages, TheRestOfThePathPicksThePage) {
  StartWith();
  // The table shows how differently the names are matched: THREADS and Session work in other
  // letter case, "threads/" fails because of one extra character, and "sessionsx" passes because
  // only its beginning counts.
  const struct {
    const char* path;
    const char* shows;  // a text of the page, or the status of a refusal
  } cases[] = {
      {"/sysinfo", "<h1>System Information</h1>"},
      {"/sysinfo/", "<h1>System Information</h1>"},
      {"/sysinfo/threads", "Sysinfo</a>: Threads</h1>"},
      {"/sysinfo/THREADS", "Sysinfo</a>: Threads</h1>"},
      {"/sysinfo/threads/", "404"},  // compared whole
      {"/sysinfo/db", "Database Contexts</h1>"},
      {"/sysinfo/dbx", "Database Contexts</h1>"},  // compared by its first 3 characters
      {"/sysinfo/database", "Database Contexts</h1>"},
      {"/sysinfo/cache.txt", "Server Cache</h1>"},
      {"/sysinfo/cache/x.zml", "No such object in cache!\n"},
      {"/sysinfo/dns", "Sysinfo</a>: DNS Cache</h1>"},
      {"/sysinfo/rates", "Sysinfo</a>: Rate Entries</h1>"},
      {"/sysinfo/appscope", "Sysinfo</a>: application scope</h1>"},
      {"/sysinfo/funcs", "Sysinfo</a>: Registered Functions</h1>"},
      {"/sysinfo/Session", "Sysinfo</a>: Sessions</h1>"},
      {"/sysinfo/sessionsx", "Sysinfo</a>: Sessions</h1>"},  // compared by its first 8 characters
      {"/sysinfo/com", "no COM bridge"},
      {"/sysinfo/Restart", "Restart Confirmation"},
      {"/sysinfo/res", "404"},
      {"/sysinfo/nothing", "404"},
  };
  for (const auto& c : cases) {
    const Page page = View("GET", c.path);
    // Status and body are searched as one string, so a row can name either "404" or a text of the
    // page.
    EXPECT_TRUE(Has(page.status + page.body, c.shows)) << c.path << ": " << page.status << "\n" << page.body;
  }
}

TEST_F(SysinfoPages, EveryPageExpiresAtOnce) {
  StartWith();
  EXPECT_TRUE(Has(View("GET", "/sysinfo/threads").headers, "Expires: Thu, 01 Jan 1970 00:00:00 GMT"));
}

TEST_F(SysinfoPages, AClientOutsideTheListIsRefused) {
  StartWith();
  // The refused path contains markup on purpose of the check: the 403 page repeats the path, so it
  // has to come back as &lt;log&gt;.
  const Page page = View("GET", "/sysinfo/<log>", "", "", "10.0.0.5");
  EXPECT_EQ(page.status, "403 Access Denied");
  EXPECT_TRUE(Has(page.body, "<b>/sysinfo/&lt;log&gt;</b>")) << page.body;
}

TEST_F(SysinfoPages, OverviewLinksTheOtherPagesWithoutADoubleSlash) {
  StartWith();
  // The request itself ends in a slash. Appending "/threads" to it unchanged would give
  // "/app/sysinfo//threads".
  const Page page = View("GET", "/sysinfo/");
  EXPECT_TRUE(Has(page.body, "<a href=\"/app/sysinfo/threads\">Threads</a><br>")) << page.body;
  EXPECT_TRUE(Has(page.body, "<a href=\"/app/sysinfo/log/\">Log Directory</a><br>"));
  EXPECT_TRUE(Has(page.body, "Requests:"));
  EXPECT_TRUE(Has(page.body, " - errlevel 3:"));
  EXPECT_FALSE(Has(page.body, "(last at")) << "no error so far";
  EXPECT_TRUE(Has(page.body, "Load average:"));
  EXPECT_TRUE(Has(page.body, "RFS Quota:           0 (read-only)")) << page.body;
}

TEST_F(SysinfoPages, RestartActsOnlyOnAPostWithTheToken) {
  StartWith();
  // confirm=true in the query of a GET only brings up the form, which carries the token that the
  // POST must send back.
  const Page form = View("GET", "/sysinfo/restart", "confirm=true");
  EXPECT_TRUE(Has(form.body, "Restart Confirmation"));
  EXPECT_TRUE(Has(form.body, "<form method=\"post\" action=\"/app/sysinfo/restart\">"));
  EXPECT_TRUE(Has(form.body, "name=\"token\" value=\"" + Token() + "\""));
  EXPECT_FALSE(global_->IsRestartScheduled());

  // Each of these posts lacks one of the two conditions, first the right token and then the
  // confirmation. Both get the form again and schedule nothing.
  EXPECT_TRUE(Has(View("POST", "/sysinfo/restart", "", "confirm=true&token=guessed").body, "Restart Confirmation"));
  EXPECT_TRUE(Has(View("POST", "/sysinfo/restart", "", "token=" + Token()).body, "Restart Confirmation"))
      << "the box not ticked";
  EXPECT_FALSE(global_->IsRestartScheduled());

  std::atomic<int> exits{0};
  // The hook stands in for the host's process exit, so confirm=EXIT can be tested without ending
  // the test program.
  InstallExitRequestHook([&exits] { ++exits; });
  EXPECT_TRUE(Has(View("POST", "/sysinfo/restart", "", "confirm=EXIT&token=" + Token()).body,
                  "Application restart engaged!"));
  // The hook refers to the local counter, so it must be gone before the test returns.
  InstallExitRequestHook(nullptr);
  EXPECT_EQ(exits.load(), 1) << "the host stops the process in order";
  EXPECT_FALSE(global_->IsRestartScheduled());

  const Page engaged = View("POST", "/sysinfo/restart", "", "confirm=true&token=" + Token());
  EXPECT_TRUE(Has(engaged.body, "<meta http-equiv=\"refresh\" content=\"5;url=/app/sysinfo\">"));
  // The background thread may have restarted the engine already: it counts
  // the restart before it clears the flag.
  const bool scheduled = global_->IsRestartScheduled();
  // The flag was read before the count. If it was already clear, the restart had been counted by
  // then, so one of the two must hold. Reading the count first could see 0, then a cleared flag,
  // and fail although the restart took place.
  EXPECT_TRUE(scheduled || global_->GetRestartCount() > 0);
}

TEST_F(SysinfoPages, ThreadsShowsTheCallerAndTheBackgroundThreadAndCancelsOnlyByPost) {
  StartWith();
  const Page page = View("GET", "/sysinfo/threads", "cancel=1");
  EXPECT_EQ(page.status, "200 OK") << "a link cannot cancel";
  EXPECT_TRUE(Has(page.body, "<td>(you)</td><td>/sysinfo/threads"));
  EXPECT_TRUE(Has(page.body, "(background thread)"));
  EXPECT_FALSE(Has(page.body, "name=\"cancel\"")) << "no other thread serves a request";

  // The same parameter as in the GET above, now posted with the token, is accepted. The answer is
  // a redirect to the page, so reloading the browser does not send the form again.
  const Page cancelled = View("POST", "/sysinfo/threads", "", "cancel=1&token=" + Token());
  EXPECT_EQ(cancelled.status, "302 Moved");
  EXPECT_TRUE(Has(cancelled.headers, "Location: /app/sysinfo/threads"));
}

TEST_F(SysinfoPages, CacheObjectsReloadOnlyByPost) {
  StartWith();
  refptr<FakeCacheObj> object = new FakeCacheObj("/x.zml", "/src/x.zml");
  cache().InsertObj(object.get());
  // flush=true in a GET shows the object and leaves it alone; the validation count of 0 below
  // proves it.
  const Page page = View("GET", "/sysinfo/cache/x.zml", "flush=true");
  EXPECT_TRUE(Has(page.body, "Cache Object '/x.zml'"));
  EXPECT_TRUE(Has(page.body, "</pre>\n"));
  EXPECT_EQ(object->validations.load(), 0);
  // The post goes to the cache page and names the object in a form field, where the GET had it in
  // the path.
  View("POST", "/sysinfo/cache", "", "object=/x.zml&flush=true&token=" + Token());
  EXPECT_EQ(object->validations.load(), 1);
  EXPECT_TRUE(object->expired.load());
}

TEST_F(SysinfoPages, DatabaseContextsAreRemadeOnlyByPost) {
  // The engine is dropped first so that it starts again with "main" as its default context and
  // with both databases known.
  global_.reset();
  Configure("", "\"Default Context\"=\"main\"\n");
  database_.Configure("main", "MAINDSN");
  database_.Configure("other", "OTHERDSN");
  StartWith();
  // Asks for the named context once, so that the page has a second one to list and the flush has
  // one to drop.
  global_->GetDBContext("other", nullptr, false);
  // Remembers how many contexts exist so far; the checks below look at the difference and do not
  // depend on how many the start needed.
  const size_t made = database_.made.size();
  const Page page = View("GET", "/sysinfo/db", "flush=true");
  EXPECT_TRUE(Has(page.body, "<p>context 0: main</p>\n<p>context 1: other</p>\n")) << page.body;
  EXPECT_EQ(database_.made.size(), made);

  const Page flushed = View("POST", "/sysinfo/db", "", "flush=true&token=" + Token());
  EXPECT_EQ(database_.made.size(), made + 1) << "the default context is made again";
  // The rule follows directly after context 0, where "context 1: other" stood before the flush.
  EXPECT_TRUE(Has(flushed.body, "<p>context 0: main</p>\n<hr>")) << "the named ones are gone";
}

// Fills the log directory with the awkward cases: a name containing markup, a dot name, a
// subdirectory and a symbolic link that leads out to /etc. The file secret.txt lies in outside_
// and is the target of the paths with "..".
class SysinfoLogBrowser : public SysinfoPages {
 protected:
  void SetUp() override {
    StartWith();
    std::ofstream(log_dir() / "app.log") << "[2026-12-10 10:00:00.000 {1}] first\n[2026-12-10 11:00:00.000 {1}] second\n";
    std::ofstream(log_dir() / "<b>.log") << "x\n";
    std::ofstream(log_dir() / ".hidden") << "x\n";
    std::filesystem::create_directory(log_dir() / "old");
    std::filesystem::create_symlink("/etc", log_dir() / "out");
    std::ofstream(outside_ / "secret.txt") << "secret\n";
  }
  // Initialised after the base classes, so dir_ is ready to be read here.
  std::filesystem::path outside_ = dir_.path();
};

TEST_F(SysinfoLogBrowser, ListsTheDirectoryAndRedirectsWithoutTrailingSlash) {
  // The links of the listing are relative. Below "/app/sysinfo/log" a browser would resolve
  // "app%2Elog" to "/app/sysinfo/app%2Elog"; with the trailing slash it stays inside log/.
  const Page moved = View("GET", "/sysinfo/log");
  EXPECT_EQ(moved.status, "302 Moved");
  EXPECT_TRUE(Has(moved.headers, "Location: /app/sysinfo/log/"));
  EXPECT_TRUE(Has(View("GET", "/sysinfo/log/old").headers, "Location: /app/sysinfo/log/old/"));

  const Page listing = View("GET", "/sysinfo/log/", "sort=N");
  EXPECT_TRUE(Has(listing.body, "Sysinfo</a>: Log/ Directory</h1>"));
  EXPECT_TRUE(Has(listing.body, "<a href=\"app%2Elog\">app.log</a> ")) << "the link is the name URL-encoded";
  EXPECT_TRUE(Has(listing.body, "<a href=\"old/\">old/</a>"));
  EXPECT_TRUE(Has(listing.body, "&lt;b&gt;.log")) << "names are escaped";
  EXPECT_FALSE(Has(listing.body, "<b>.log"));
  EXPECT_FALSE(Has(listing.body, ".hidden"));
  // sort=N reverses the names, and 'o' is greater than 'a', so old/ comes first.
  EXPECT_LT(listing.body.find("old/"), listing.body.find("app.log")) << "names descending";
}

TEST_F(SysinfoLogBrowser, ShowsAFileAndTheCurrentErrorLog) {
  // match keeps only the lines containing the text. The first line of app.log is dropped, and a
  // heading naming the filter goes before the rest.
  const Page file = View("GET", "/sysinfo/log/app.log", "match=second");
  EXPECT_TRUE(Has(file.headers, "Content-Type: text/plain"));
  EXPECT_TRUE(Has(file.headers, "X-Content-Type-Options: nosniff"));
  EXPECT_TRUE(Has(file.headers, "Content-Disposition: inline; filename=\"app.log\""));
  EXPECT_EQ(file.body, "[showing lines matching 'second']\r\n\r\n[2026-12-10 11:00:00.000 {1}] second\n");

  // SetUp writes no error log, so the line has to travel through GLog to the file that the viewer
  // opens.
  GLog::AppendError("a line for the viewer");
  const Page error_log = View("GET", "/sysinfo/log/ERROR.LOG");
  EXPECT_EQ(error_log.status, "200 OK");
  EXPECT_TRUE(Has(error_log.body, "] a line for the viewer\n")) << error_log.body;
}

TEST_F(SysinfoLogBrowser, NothingOutsideTheLogDirectoryIsServed) {
  // The paths climb out directly, climb out by way of the real directory old, or follow the link
  // out, whose own name contains no "..". The missing none.log gets the same 404, so the status
  // does not tell a forbidden path from an absent one.
  for (const char* path : {"/sysinfo/log/../secret.txt", "/sysinfo/log/../../x", "/sysinfo/log/old/../../secret.txt",
                           "/sysinfo/log/..", "/sysinfo/log/out/passwd", "/sysinfo/log/out/", "/sysinfo/log/none.log"}) {
    const Page page = View("GET", path);
    EXPECT_EQ(page.status.substr(0, 3), "404") << path << ": " << page.body;
  }
}

}  // namespace
