// The guestbook of examples/guestbook, the worked example of docs/pages.md,
// served by mod_strovane in a real Apache httpd on its SQLite database:
// signing with the flash message in a guest session, the form's checks,
// paging and the JSON endpoint, also through strovane-cli request.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/process_run.h"
#include "tests/engine/httpd/module/apache_engine_suite.h"
#include "tests/fakes/odbc_test_drivers.h"

namespace {

const std::filesystem::path kExample = std::filesystem::path(KESTRO_EXAMPLES_DIR) / "guestbook";

// The server is started once for the suite, with the site that WriteSite makes, so without the
// clearing in SetUp a test would see what an earlier one stored.
class GuestbookTest : public ApacheEngineSuite {
 protected:
  static void SetUpTestSuite() { StartServer(8, WriteSite); }

  // The example's pages as its source directory, and its database made
  // from its tables.sql, as docs/pages.md sets it up.
  static void WriteSite(EngineInstance& instance) {
    std::filesystem::copy(kExample / "pages", instance.source_dir(), std::filesystem::copy_options::recursive);
    // Named after the instance, so the served site and the one made for strovane-cli have separate
    // databases. StoreEntries builds the same path and must change with it.
    const std::filesystem::path data = *dir_ / (instance.name() + "-data");
    std::filesystem::create_directories(data);
    const std::string database = (data / "guestbook.db").string();
    const platform::ProcessResult made = platform::RunProcess(
        {"/usr/bin/python3", "-c",
         "import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\nc.executescript(open(sys.argv[2]).read())\n",
         database, (kExample / "tables.sql").string()},
        30000, platform::ProcessOptions());
    ASSERT_EQ(made.exit_code, 0) << made.output;
    WriteOdbcConfiguration(data.string(), "[guestbook]\nDriver=SQLite3\nDatabase=" + database + "\nTimeout=5000\n");
    // The source "guestbook" is the section name written to the ODBC configuration just above; the
    // two variables point the driver manager to that directory.
    instance.UseDatabase("\"Default Context\"=\"main\"\n[" + instance.key() +
                             "\\Database Contexts\\main]\n\"database source\"=\"guestbook\"\n",
                         {"ODBCSYSINI=" + data.string(), "ODBCINI=" + (data / "odbc.ini").string()});
  }

  // Each test starts without entries and without cookies (the suite's
  // server and database serve them all).
  void SetUp() override {
    ApacheEngineSuite::SetUp();
    // When there is no jar yet, as before the first request, remove returns false and does not
    // throw.
    std::filesystem::remove(*dir_ / "cookies");
    StoreEntries(0);
  }

  // Entries stored straight into the served instance's database (in place of
  // those there), with times of their own: entry i is "Guest i", written at
  // 2024-05-0i 10:00:00.
  static void StoreEntries(int count) {
    // Deleting and inserting share one transaction, which commit ends, so the server does not see
    // the table half filled. A count of 0 just empties the table. It must stay below 10: the date
    // pattern puts the number after a fixed 0, so 10 would give 2024-05-010.
    const std::string database = *dir_ / (instance_->name() + "-data/guestbook.db");
    const platform::ProcessResult stored = platform::RunProcess(
        {"/usr/bin/python3", "-c",
         "import sqlite3, sys\nc = sqlite3.connect(sys.argv[1], timeout=30)\nc.execute('delete from entry')\n"
         "c.executemany('insert into entry (name, message, created) values (?, ?, ?)',"
         " [('Guest %d' % i, 'Message %d' % i, '2024-05-0%d 10:00:00' % i) for i in range(1, int(sys.argv[2]) + 1)])\n"
         "c.commit()\n",
         database, std::to_string(count)},
        30000, platform::ProcessOptions());
    ASSERT_EQ(stored.exit_code, 0) << stored.output;
  }

  // curl on /app/public/<page> with `args`, keeping cookies in the test's jar.
  static Answer Page(const std::string& page, std::vector<std::string> args = {}) {
    const std::string jar = *dir_ / "cookies";
    // -D- puts the response head before the body on standard output, where SplitAnswer parts them.
    // -b sends the jar's cookies and -c saves new ones, which carries the session from one call to
    // the next.
    args.insert(args.begin(), {"-D-", "-b", jar, "-c", jar});
    args.push_back(server_->Url("/app/public/" + page));
    const ProgramRun run = Curl(args);
    // curl exits with 0 for an answer such as 400 or 405 too, so this checks the transfer and not
    // the HTTP status.
    EXPECT_EQ(run.status, 0) << page;
    return SplitAnswer(run.out);
  }
  static Answer Sign(const std::string& name, const std::string& message) {
    // The data options make this a POST, and the encoding keeps a character such as & in a message
    // from starting another field.
    return Page("sign.zml", {"--data-urlencode", "name=" + name, "--data-urlencode", "message=" + message});
  }
  static bool Holds(const Answer& answer, const std::string& text) {
    return answer.body.find(text) != std::string::npos;
  }
};

TEST_F(GuestbookTest, SigningStoresTheEntryAndTheNextPageShowsTheThanksOnce) {
  // curl is not told to follow redirects, so the 302 and its cookie are seen here and the next
  // page is fetched separately.
  const Answer signed_in = Sign("Ann <b>", "Hello & welcome");
  EXPECT_EQ(signed_in.StatusLine(), "HTTP/1.1 302 Moved") << signed_in.head << signed_in.body;
  EXPECT_EQ(signed_in.Header("Location"), "index.zml");
  EXPECT_EQ(signed_in.Header("Set-Cookie").rfind("SESSION=", 0), 0u) << signed_in.head;

  const Answer list = Page("index.zml");
  EXPECT_EQ(list.StatusLine(), "HTTP/1.1 200 OK");
  EXPECT_TRUE(Holds(list, "<p class=\"flash\">Thank you, Ann &lt;b&gt;!</p>")) << list.body;
  EXPECT_TRUE(Holds(list, "<p>Hello &amp; welcome</p><p><small>Ann &lt;b&gt;, ")) << list.body;
  // Sent with the same jar: the message has to be gone, while the entry stays because it is in the
  // database.
  const Answer again = Page("index.zml");
  EXPECT_FALSE(Holds(again, "flash")) << again.body;
  EXPECT_TRUE(Holds(again, "Hello &amp; welcome")) << again.body;
}

TEST_F(GuestbookTest, AFormThatFailsItsChecksIsShownAgainWithTheReasonsAndStoresNothing) {
  // The long texts are one character above their limits, 81 and 2001, and blanks alone count as
  // nothing typed.
  const struct {
    std::string name;
    std::string message;
    const char* reason;
  } cases[] = {
      {"", "Hi", "<li>Say who you are.</li>"},
      {"   ", "Hi", "<li>Say who you are.</li>"},
      {"Bo", " \t ", "<li>Write a message.</li>"},
      {std::string(81, 'n'), "Hi", "<li>A name has at most 80 characters.</li>"},
      {"Bo", std::string(2001, 'm'), "<li>A message has at most 2000 characters.</li>"},
  };
  for (const auto& c : cases) {
    const Answer refused = Sign(c.name, c.message);
    EXPECT_EQ(refused.StatusLine(), "HTTP/1.1 400 Bad Request") << c.reason;
    EXPECT_TRUE(Holds(refused, c.reason)) << refused.body;
  }
  // What was typed comes back in the form, quoted for HTML.
  const Answer kept = Sign("<i>Bo</i>", "");
  EXPECT_TRUE(Holds(kept, "value=\"&lt;i&gt;Bo&lt;/i&gt;\"")) << kept.body;

  const Answer get = Page("sign.zml");
  EXPECT_EQ(get.StatusLine(), "HTTP/1.1 405 Method Not Allowed");
  // SetUp emptied the table, so an empty list shows that none of the refused forms was stored.
  EXPECT_EQ(Page("entries.zml").body, "{\"page\":1,\"entries\":[]}\n");
}

TEST_F(GuestbookTest, EntriesArePagedFiveToAPageNewestFirst) {
  // Seven entries fill the first page with 7 to 3 and leave 2 and 1 for the second. Page 3 is past
  // the end yet still links to newer entries, and a page that is not a number counts as page 1.
  StoreEntries(7);
  const struct {
    const char* page;
    std::vector<int> shown;
    bool newer;
    bool older;
  } cases[] = {
      {"index.zml", {7, 6, 5, 4, 3}, false, true},
      {"index.zml?page=1", {7, 6, 5, 4, 3}, false, true},
      {"index.zml?page=2", {2, 1}, true, false},
      {"index.zml?page=3", {}, true, false},
      {"index.zml?page=x", {7, 6, 5, 4, 3}, false, true},
  };
  for (const auto& c : cases) {
    const Answer list = Page(c.page);
    std::string shown;
    // The search text is 11 characters long, so at + 11 is where the entry's number stands; one
    // digit is taken, enough for numbers up to 7.
    for (size_t at = list.body.find("<p>Message "); at != std::string::npos;
         at = list.body.find("<p>Message ", at + 1)) {
      shown += list.body.substr(at + 11, 1);
    }
    std::string expected;
    for (int i : c.shown) expected += std::to_string(i);
    EXPECT_EQ(shown, expected) << c.page;
    EXPECT_EQ(Holds(list, ">Newer</a>"), c.newer) << c.page;
    EXPECT_EQ(Holds(list, ">Older</a>"), c.older) << c.page;
  }
}

TEST_F(GuestbookTest, TheJsonEndpointGivesAPageOfEntriesAsStrovaneCliRequestShowsIt) {
  StoreEntries(6);
  const Answer json = Page("entries.zml?page=2");
  EXPECT_EQ(json.StatusLine(), "HTTP/1.1 200 OK");
  EXPECT_EQ(json.Header("Content-Type"), "application/json");
  EXPECT_EQ(json.body,
            "{\"page\":2,\"entries\":[{\"id\":1,\"name\":\"Guest 1\",\"message\":\"Message 1\","
            "\"created\":\"2024-05-01 10:00:00\"}]}\n");

  // WriteSite makes another site with its own empty database for this call, so the six entries
  // stored above do not appear. The path lacks /app, which is the location in the server's
  // configuration.
  const Answer cli = RunCliRequest(KESTRO_STROVANE_CLI, {"/public/entries.zml"}, WriteSite);
  EXPECT_EQ(cli.Header("Content-Type"), "application/json");
  EXPECT_EQ(cli.body, "{\"page\":1,\"entries\":[]}\n");
}

}  // namespace
