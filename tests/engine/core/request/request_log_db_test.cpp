// A finished request becomes a row of the request log in the database when
// the default database has its two tables: every fact of the request in the
// row, handed to the installed writer by the collection, and the rows still
// queued when the background thread ends are written then.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/core/dblog/log_writers.h"
#include "tests/engine/core/request/main_road_fixture.h"

namespace {

// Collects the rows that the request log hands to its writer and compares them with the requests
// served. The fixture installs RecordingWriter before the application starts, PageAction answers
// the requests, and the writer appends copies to a list shared by the whole program. Rows can
// arrive on the background thread while a test reads the list, so the list is used only under its
// mutex. A served request is merely queued; a collection or the end of the background thread moves
// it to the list.
std::mutex rows_lock;
std::vector<std::unique_ptr<RequestLogNode>> rows;

// Keeps a copy of every row it is given.
class RecordingWriter : public RequestLogWriter {
 public:
  // Walks the chain from the first row through its next pointers and copies field by field,
  // leaving the copy's own next empty. The caller keeps the chain, so the copies are what the
  // tests can still read later. The counter goes up once per row stored.
  void Write(const RequestLogNode& first, const std::function<bool()>&, int64_t& written) override {
    std::lock_guard<std::mutex> hold(rows_lock);
    for (const RequestLogNode* row = &first; row; row = row->next.get()) {
      auto copy = std::make_unique<RequestLogNode>();
      copy->start_time = row->start_time;
      copy->host = row->host;
      copy->user_agent = row->user_agent;
      copy->status = row->status;
      copy->bytes_output = row->bytes_output;
      copy->thread_id = row->thread_id;
      copy->server_name = row->server_name;
      copy->script = row->script;
      copy->method = row->method;
      copy->path = row->path;
      copy->query = row->query;
      copy->referer = row->referer;
      copy->keep_alive = row->keep_alive;
      rows.push_back(std::move(copy));
      ++written;
    }
  }
};

// Answers every path with a short page.
class PageAction : public GAction {
 public:
  bool RunAction(ThreadRequest& thread_request, const GStr&) override {
    auto& request = dynamic_cast<GHttpRequest&>(thread_request);
    request.HttpOK("200 OK");
    request.WriteString("done");
    return true;
  }
  void ViewSysinfo(ThreadRequest&, const GStr&) override {}
};

class RequestLogDbRoad : public RequestTest {
 protected:
  RequestLogDbRoad() {
    // The writer has to be in place before Init runs. The list outlives a single test, so rows of
    // an earlier one are cleared here.
    LogWriterFactory<RequestLogWriter>::Install(
        []() -> std::unique_ptr<RequestLogWriter> { return std::make_unique<RecordingWriter>(); });
    std::lock_guard<std::mutex> hold(rows_lock);
    rows.clear();
  }
  ~RequestLogDbRoad() override {
    // The application goes before the writer is uninstalled, because the end of its background
    // thread can still write queued rows.
    global_.reset();
    LogWriterFactory<RequestLogWriter>::Install(nullptr);
  }

  // The table names decide whether a request log exists at all, so they are configured before
  // Init. The column sets may be empty.
  void StartWithTables(const std::map<std::string, std::set<std::string>>& tables) {
    database_.Configure("main", "MAINDSN").tables = tables;
    Configure("", "\"Default Context\"=\"main\"\n");
    global_.reset(new main_road::RoadGlobal(new PageAction()));
    started_ = global_->Init();
    ASSERT_TRUE(started_) << global_->GetHaltText().str();
  }
  // Waits for the host's completions, so that counts taken afterwards see a finished request.
  void Serve(EcbTestHost& host) {
    global_->ProcessRequest(host.ecb());
    host.AwaitCompletions();
  }
  size_t RowCount() {
    std::lock_guard<std::mutex> hold(rows_lock);
    return rows.size();
  }
};

TEST_F(RequestLogDbRoad, AFinishedRequestIsQueuedWithItsFactsAndWrittenByTheCollection) {
  StartWithTables({{"reqlog_string", {}}, {"reqlog_row", {}}});
  ASSERT_NE(global_->GetRequestLog(), nullptr);
  EcbTestHost host("GET", "/page", "a=1");
  host.SetVariable("REMOTE_ADDR", "127.0.0.1");
  host.SetVariable("SERVER_NAME", "www.example.com");
  host.SetVariable("URL", "/app");
  host.SetHeaders("User-Agent: agent/2\r\nReferer: http://www.example.com/app/list.zml\r\n");
  Serve(host);
  EXPECT_EQ(global_->GetRequestLog()->GetQueuedCount(), 1);
  EXPECT_EQ(RowCount(), 0u) << "requests never wait for the database";

  global_->GC(true);
  ASSERT_EQ(RowCount(), 1u);
  // RowCount locks the same mutex, which is not recursive, so this lock may only be taken after
  // the last call of it.
  std::lock_guard<std::mutex> hold(rows_lock);
  const RequestLogNode& row = *rows[0];
  // A time with milliseconds such as 2026-12-10 19:45:10.000 has 10 + 1 + 12 = 23 characters.
  EXPECT_EQ(row.start_time.GetLength(), 23) << row.start_time.str();
  EXPECT_EQ(row.host, "127.0.0.1");
  EXPECT_EQ(row.user_agent, "agent/2");
  EXPECT_EQ(row.status, 200);
  EXPECT_GT(row.bytes_output, 0);
  EXPECT_NE(row.thread_id, 0);
  EXPECT_EQ(row.server_name, "www.example.com");
  EXPECT_EQ(row.script, "/app");
  EXPECT_EQ(row.method, "GET");
  EXPECT_EQ(row.path, "/page");
  EXPECT_EQ(row.query, "a=1");
  EXPECT_EQ(row.referer, "http://www.example.com/app/list.zml");
}

TEST_F(RequestLogDbRoad, TheEndOfTheBackgroundThreadWritesWhatIsStillQueued) {
  StartWithTables({{"reqlog_string", {}}, {"reqlog_row", {}}});
  for (int i = 0; i < 2; ++i) {
    EcbTestHost host("GET", "/page");
    Serve(host);
  }
  EXPECT_EQ(RowCount(), 0u);
  // No collection runs in this test, so stopping the thread is what brings the count from 0 to 2.
  global_->GetBackgroundThread(false)->Stop();
  EXPECT_EQ(RowCount(), 2u);
}

TEST_F(RequestLogDbRoad, WithoutBothTablesNoRowIsKept) {
  // With reqlog_string absent there is no log object, and the request is served without leaving a
  // row.
  StartWithTables({{"reqlog_row", {}}});
  EXPECT_EQ(global_->GetRequestLog(), nullptr);
  EcbTestHost host("GET", "/page");
  Serve(host);
  EXPECT_EQ(RowCount(), 0u);
}

}  // namespace
