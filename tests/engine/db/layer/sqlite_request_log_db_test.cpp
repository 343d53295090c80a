// The request log's rows over a real SQLite file: every column of a row,
// texts stored once each and bound (apostrophes and backslashes arrive as
// they are), the edge cases of the texts (empty is NULL, long is cut), rows
// kept while the table is away, and the retries of a text insert that keeps
// failing, which lose none of the rows written before it.
#include "tests/engine/db/layer/layer_thread_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/dblog/db_request_log.h"
#include "engine/db/layer/request_log_rows.h"
#include "tests/engine/db/layer/log_tables.h"

namespace {

// Texts live in reqlog_string and rows of reqlog_row refer to them by id, so most checks go
// through Text to follow an id to its text.
class RequestLogDbSqlite : public LayerThreadTest {
 protected:
  void SetUp() override {
    UseContext(ConnectionContext(env_, SqliteConnectionString(dir_ / "reqlog.db"), "test"));
    Run(kSqliteReqlogString);
    Run(kReqlogRow);
    // The run time given to the log is a constant 0, so no flush here ends for lack of time.
    log_ = std::make_unique<DBRequestLog>([] { return 0.0; }, NewWriter());
  }
  // The pause function only records the wanted milliseconds, so retries take no real time. The log
  // owns the writer; writer_ is a plain pointer to it and stays valid only as long as log_ keeps
  // that writer.
  std::unique_ptr<RequestLogWriter> NewWriter() {
    auto writer = std::make_unique<RequestLogRows>(
        [this](const char* name) { return layered_->DBTable(name, false, false); },
        [this](uint32_t ms) { pauses_.push_back(ms); });
    writer_ = writer.get();
    return writer;
  }
  // Sets just three texts that are stored by id: address, path and user agent. The counts of
  // stored texts in the tests below depend on this, so another text here would change them.
  static std::unique_ptr<RequestLogNode> Row(const char* path, const char* user_agent = "agent/1.0") {
    auto row = std::make_unique<RequestLogNode>();
    row->start_time = "2026-12-10 19:45:10.123";
    row->host = "10.1.2.3";
    row->path = path;
    row->user_agent = user_agent;
    row->method = "GET";
    row->status = 200;
    return row;
  }
  std::string Query(const std::string& sql) {
    GDBConn conn(context_.get());
    return ScalarOf(conn, sql);
  }
  // The text behind an id column of the `n`th row, "NULL" for no id.
  std::string Text(const char* column, int n = 0) {
    // Tells three outcomes apart: the text when the id is found, 'NULL' when the row has no id,
    // and 'dangling' when the id points to no stored text. The column name is pasted into the
    // statement because SQL cannot bind identifiers.
    return Query(std::string("SELECT COALESCE((SELECT string FROM reqlog_string WHERE reqlog_string_id = r.") + column +
                 "), CASE WHEN r." + column + " IS NULL THEN 'NULL' ELSE 'dangling' END) FROM reqlog_row r "
                 "ORDER BY rowid LIMIT 1 OFFSET " + std::to_string(n));
  }
  std::string RowCount() { return Query("SELECT count(*) FROM reqlog_row"); }

  std::unique_ptr<DBRequestLog> log_;
  RequestLogRows* writer_ = nullptr;
  std::vector<uint32_t> pauses_;
};

TEST_F(RequestLogDbSqlite, AFinishedRequestFillsEveryColumn) {
  auto row = Row("/list.zml");
  // The row carries only the address; the "localhost" expected in hostname_id is the name that
  // belongs to it.
  row->host = "127.0.0.1";
  row->identity_id = 7;
  row->status = 500;
  row->error_level = 3;
  row->bytes_input = 10;
  row->bytes_generated = 2000;
  row->bytes_output = 1234;
  row->duration = 250;
  row->kernel_time = 4;
  row->user_time = 5;
  row->db_wait = 6;
  // Stored as a decimal number: 0x1a2b is 4096 + 2560 + 32 + 11 = 6699.
  row->thread_id = 0x1a2b;
  row->server_name = "www.example.com";
  row->script = "/app/strovane";
  row->method = "MKCOL";
  row->query = "page=2";
  row->referer = "https://www.example.com/app/strovane/index.zml?from=menu";
  row->log_tag = "checkout";
  row->gzipped = true;
  row->keep_alive = true;
  log_->AddNode(std::move(row));
  log_->Flush(false);

  EXPECT_EQ(RowCount(), "1");
  EXPECT_EQ(Query("SELECT tstamp FROM reqlog_row"), "2026-12-10 19:45:10.123");
  const std::vector<std::pair<const char*, const char*>> texts = {
      {"hostaddr_id", "127.0.0.1"},    {"hostname_id", "localhost"},   {"servername_id", "www.example.com"},
      {"script_id", "/app/strovane"},  {"useragent_id", "agent/1.0"},  {"path_id", "/list.zml"},
      {"query_id", "page=2"},          {"referer_path_id", "/index.zml"}, {"referer_query_id", "from=menu"},
      {"logtag_id", "checkout"}};
  for (const auto& [column, text] : texts) EXPECT_EQ(Text(column), text) << column;
  // One string checks all 16 numbers, and a single NULL among them would make it NULL. The first
  // 10 is the code of MKCOL, the second bytes_input. The aborted and chunked flags were not set
  // and read 0.
  EXPECT_EQ(Query("SELECT identity_id || ',' || httpstatus || ',' || errlevel || ',' || method || ',' || "
                  "bytes_input || ',' || bytes_generated || ',' || bytes_output || ',' || duration || ',' || "
                  "kernel_time || ',' || user_time || ',' || db_wait_time || ',' || threadid || ',' || aborted || "
                  "',' || gzipped || ',' || chunked || ',' || keepalive FROM reqlog_row"),
            "7,500,3,10,10,2000,1234,250,4,5,6,6699,0,1,0,1");
  EXPECT_EQ(log_->GetQueuedCount(), 0);
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(RequestLogDbSqlite, EmptyTextsAreNullLongOnesAreCutAndEachTextIsStoredOnce) {
  // 1000 characters with the slash, of which the first 900 are stored.
  const std::string long_path = "/" + std::string(999, 'p');
  log_->AddNode(Row(long_path.c_str(), ""));
  log_->AddNode(Row("/o'brien\\x", "agent/1.0"));
  // The same path and user agent again: this row has to reuse the ids of the one before, which the
  // DISTINCT count of 2 paths over 3 rows shows.
  log_->AddNode(Row("/o'brien\\x", "agent/1.0"));
  log_->Flush(false);
  EXPECT_EQ(RowCount(), "3");
  EXPECT_EQ(Text("useragent_id"), "NULL") << "no row for the empty text";
  EXPECT_EQ(Text("path_id"), long_path.substr(0, 900));
  EXPECT_EQ(Text("query_id"), "NULL");
  EXPECT_EQ(Text("path_id", 2), "/o'brien\\x");
  EXPECT_EQ(Query("SELECT count(*) FROM reqlog_string WHERE string = 'agent/1.0'"), "1");
  EXPECT_EQ(Query("SELECT count(*) FROM reqlog_string WHERE string = ''"), "0");
  EXPECT_EQ(Query("SELECT count(DISTINCT path_id) FROM reqlog_row"), "2");
  EXPECT_EQ(writer_->GetKnownTexts(), 4u) << "address, user agent and two paths";
}

// Names are compared with their case, so "get" is 99 although "GET" is 0. PATCH has no code of its
// own and the empty method falls under 99 too.
TEST(RequestLogDbMethods, KnownMethodsHaveTheirCodesAnyOtherIs99) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"GET", 0},   {"HEAD", 1}, {"POST", 2},   {"PUT", 3},   {"OPTIONS", 4}, {"DELETE", 5},  {"TRACE", 6},
      {"CONNECT", 7}, {"PROPFIND", 8}, {"PROPPATCH", 9}, {"MKCOL", 10}, {"COPY", 11}, {"MOVE", 12}, {"LOCK", 13},
      {"UNLOCK", 14}, {"PATCH", 99}, {"get", 99}, {"", 99}};
  for (const auto& [method, code] : cases) EXPECT_EQ(RequestLogRows::MethodCode(GStr(method)), code) << method;
}

TEST(RequestLogDbReferer, OwnPagesKeepPathAndQueryOtherSitesTheWholeReferer) {
  struct Case {
    const char* referer;
    const char* path;
    const char* query;
  };
  // Server name and script without a scheme, the form in which own pages are recognised for both
  // http and https.
  const GStr own("www.example.com/app");
  // For the first case the scheme and the own prefix are dropped and the rest is split at '?',
  // giving "/list.zml" and "a=1". The own prefix inside another site's query does not count, an
  // overlong scheme is not taken off, and "?abc", with nothing before the '?', stays whole as the
  // path.
  for (const Case& c : {Case{"http://www.example.com/app/list.zml?a=1", "/list.zml", "a=1"},
                        Case{"https://www.example.com/app/list.zml", "/list.zml", ""},
                        Case{"http://other.org/page?x=www.example.com/app", "http://other.org/page",
                             "x=www.example.com/app"},
                        Case{"verylongscheme://www.example.com/app/x", "verylongscheme://www.example.com/app/x", ""},
                        Case{"?abc", "?abc", ""},
                        Case{"", "", ""}}) {
    GStr path, query;
    RequestLogRows::SplitReferer(GStr(c.referer), own, path, query);
    EXPECT_EQ(path, c.path) << c.referer;
    EXPECT_EQ(query, c.query) << c.referer;
  }
}

TEST_F(RequestLogDbSqlite, RowsWaitWhileTheTableIsAwayAndFollowInOrder) {
  log_->AddNode(Row("/a"));
  // Renaming makes the insert fail while keeping the table's contents, so it can be put back later
  // as it was.
  Run("ALTER TABLE reqlog_row RENAME TO reqlog_row_away");
  log_->Flush(false);
  // Queued behind "/a", which the failed flush kept; the order is checked by row number at the
  // end.
  log_->AddNode(Row("/b"));
  EXPECT_EQ(log_->GetQueuedCount(), 2);
  EXPECT_NE(ErrorLog().find("Exception 'GSQLExc'"), std::string::npos) << ErrorLog();
  Run("ALTER TABLE reqlog_row_away RENAME TO reqlog_row");
  log_->Flush(false);
  EXPECT_EQ(log_->GetQueuedCount(), 0);
  EXPECT_EQ(Text("path_id", 0), "/a");
  EXPECT_EQ(Text("path_id", 1), "/b");
}

// The first row needs no new text and is written; the second needs "new agent", which the trigger
// refuses at each attempt. The flush then gives up, with one row in the table and one still
// queued.
TEST_F(RequestLogDbSqlite, ATextThatCannotBeStoredEndsTheFlushAfterFiveAttemptsKeepingEarlierRows) {
  log_->AddNode(Row("/known"));
  log_->AddNode(Row("/known", "new agent"));
  // Every text the first row needs is there already; the second row's new
  // user agent is refused as a duplicate would be.
  Run("INSERT INTO reqlog_string (string) VALUES ('10.1.2.3'), ('agent/1.0'), ('/known')");
  // Has to come after the insert above, which it would refuse as well. RAISE(ABORT) undoes only
  // the failing statement and leaves the transaction open, so the row already written in it can
  // still be committed.
  Run("CREATE TRIGGER refuse BEFORE INSERT ON reqlog_string BEGIN SELECT RAISE(ABORT, 'duplicate'); END");
  log_->Flush(false);
  // There is one pause for each attempt, the last one included, and each lies between 500 and 1499
  // ms.
  EXPECT_EQ(pauses_.size(), static_cast<size_t>(RequestLogRows::kAttempts));
  for (uint32_t pause : pauses_) {
    EXPECT_GE(pause, 500u);
    EXPECT_LE(pause, 1499u);
  }
  EXPECT_NE(ErrorLog().find("Too many unsuccessful retries"), std::string::npos) << ErrorLog();
  EXPECT_EQ(RowCount(), "1") << "the row written before the new text was committed";
  EXPECT_EQ(log_->GetQueuedCount(), 1);

  Run("DROP TRIGGER refuse");
  log_->Flush(false);
  // The first row was taken off the queue when it was committed, so the second flush adds just one
  // row and not a copy.
  EXPECT_EQ(RowCount(), "2");
  EXPECT_EQ(Text("useragent_id", 1), "new agent");
}

}  // namespace
