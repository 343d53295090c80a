// Two writers of the request log (two engine processes, each with its own
// connection and its own memory of texts) store the same new text at once
// on a real PostgreSQL server: the unique text lets one insert win, the
// other gets SQL state 23000, pauses, finds the winner's row, and both rows
// of "reqlog_row" carry the one id.
#include "tests/engine/db/layer/layer_thread_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/dblog/db_request_log.h"
#include "engine/db/layer/request_log_rows.h"
#include "tests/engine/db/layer/log_tables.h"
#include "tests/engine/db/statement/pg_activity.h"
#include "tests/engine/db/layer/pg_schema.h"

namespace {

class RequestLogDbPostgres : public LayerThreadTest {
 protected:
  void SetUp() override {
    const int port = PgClusterPort();
    ASSERT_NE(port, 0) << PgClusterProblem();
    schema_ = std::make_unique<PgSchema>(env_, port, "reqlog");
    // The lock key of the gate: of this program alone.
    gate_key_ = std::to_string(getpid());
    schema_->Own(std::string(kPostgresReqlogString) + "; " + kReqlogRow +
                 "; CREATE FUNCTION wait_for_gate() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                 "PERFORM pg_advisory_xact_lock_shared(" + gate_key_ + "); RETURN NEW; END $$"
                 "; CREATE TRIGGER gate BEFORE INSERT ON reqlog_string FOR EACH ROW EXECUTE FUNCTION wait_for_gate()");
    UseContext(ConnectionContext(env_, schema_->ConnectionString(), "pg"));
  }
  std::string Query(const std::string& sql) {
    GDBConn conn(context_.get());
    const std::string value = ScalarOf(conn, sql);
    conn.Transact(GDBConn::kRollback);
    return value;
  }

  // One engine process's writer on a thread of its own, flushing one row
  // with the text `agent`.
  void WriteFromAnotherProcess(const char* agent) {
    GThread thread(thread_app_);
    EngineThreadOfThisThread() = &thread;
    DBRequestLog log([] { return 0.0; }, std::make_unique<RequestLogRows>(
                                             [this](const char* name) { return layered_->DBTable(name, false, false); },
                                             [this](uint32_t ms) {
                                               std::lock_guard<std::mutex> guard(lock_);
                                               pauses_.push_back(ms);
                                             }));
    auto row = std::make_unique<RequestLogNode>();
    row->start_time = "2026-12-10 19:45:10.123";
    row->user_agent = agent;
    row->method = "GET";
    log.AddNode(std::move(row));
    log.Flush(true);
    std::lock_guard<std::mutex> guard(lock_);
    left_queued_ += log.GetQueuedCount();
    EngineThreadOfThisThread() = nullptr;
  }

  std::unique_ptr<PgSchema> schema_;
  std::string gate_key_;
  std::mutex lock_;
  std::vector<uint32_t> pauses_;
  int64_t left_queued_ = 0;
};

TEST_F(RequestLogDbPostgres, TwoProcessesStoringOneNewTextShareItsIdAfterOneRetry) {
  layered_->DBTable("reqlog_row", false, false);  // loaded once, before the writers share it
  GDBConn gate(&schema_->Owner());
  RunSQL(gate, "SELECT pg_advisory_lock(" + gate_key_ + ")");
  std::thread first([this] { WriteFromAnotherProcess("Mozilla/5.0 (shared)"); });
  std::thread second([this] { WriteFromAnotherProcess("Mozilla/5.0 (shared)"); });
  // Both inserts of the text wait at the gate; then both go at once.
  GDBConn watcher(&schema_->Owner());
  WaitForRow(watcher, "SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND objid = " + gate_key_ +
                              " AND NOT granted HAVING count(*) = 2");
  RunSQL(gate, "SELECT pg_advisory_unlock(" + gate_key_ + ")");
  gate.Transact(GDBConn::kCommit);
  first.join();
  second.join();

  EXPECT_EQ(pauses_.size(), 1u) << "exactly one insert lost and was retried";
  EXPECT_EQ(left_queued_, 0);
  EXPECT_EQ(Query("SELECT count(*) FROM reqlog_string WHERE string = 'Mozilla/5.0 (shared)'"), "1");
  EXPECT_EQ(Query("SELECT count(*) || ',' || count(DISTINCT useragent_id) || ',' || count(useragent_id) || ',' || "
                  "count(path_id) FROM reqlog_row"),
            "2,1,2,0");
  EXPECT_EQ(Query("SELECT to_char(min(tstamp), 'YYYY-MM-DD HH24:MI:SS.MS') FROM reqlog_row"),
            "2026-12-10 19:45:10.123");
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
