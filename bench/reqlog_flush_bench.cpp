// Request-log rows written to their table per second, through the request
// log's flush (DBRequestLog with the database layer's writer: the 27-column
// INSERT prepared once, the time stamp sent at execution, the texts' ids
// from the writer's memory, one commit), on a SQLite file and on a local
// PostgreSQL server; beside each database's own command-line client
// (sqlite3, psql) running the same rows as plain INSERTs in one
// transaction, in the same run. The figure to compare is items_per_second
// (rows per second): the goal is at least half the client's rate. Others
// share this machine, so the figures are noisy: compare within one run.
//
//   build/bench/reqlog_flush_bench [--benchmark_filter=Sqlite]
// Before the ODBC headers, which make BOOL a macro the control block's
// "using BOOL" cannot follow.
#include "tests/fakes/fake_thread_application.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/dblog/db_request_log.h"
#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdbenv.h"
#include "engine/db/layer/database_layer.h"
#include "engine/db/layer/layer_context.h"
#include "engine/db/layer/request_log_rows.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/db/threads/gthread_db_side.h"
#include "platform/process/process_run.h"
#include "tests/engine/db/layer/log_tables.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/pg_cluster.h"

namespace {

constexpr int kRows = 5000;
constexpr int kClientTimeoutMs = 600000;

// Before the first ODBC environment of the process.
const TestOdbcDrivers odbc_drivers;

thread_local GThread* engine_thread = nullptr;

// The calling thread as an engine thread whose transactions the database
// layer makes on one context.
class EngineOn {
 public:
  explicit EngineOn(refptr<GDBContext> context)
      : layered_(new LayerContext(std::move(context))),
        layer_([this](const char*, const char*) { return layered_; }) {
    thread_ = std::make_unique<GThread>(app_);
    engine_thread = thread_.get();
    InstallGThreadDBSides([] { return engine_thread; });
    InstallDatabase(&layer_);
  }
  ~EngineOn() {
    InstallDatabase(nullptr);
    InstallGThreadDBSides(nullptr);
    engine_thread = nullptr;
  }
  refptr<DBLayerTable> Table(const char* name) { return layered_->DBTable(name, false, false); }

 private:
  FakeThreadApplication app_;
  std::unique_ptr<GThread> thread_;
  refptr<DBLayerContext> layered_;
  DatabaseLayer layer_;
};

void Run(GDBContext& context, const std::string& sql) {
  GDBConn conn(&context);
  GDBStmt stmt(conn);
  stmt.ExecDirect(GStr(sql.c_str()));
  stmt.Close();
  conn.Transact(GDBConn::kCommit);
}

// Row `i` of a run: a handful of clients, agents and pages, as a busy site's.
std::unique_ptr<RequestLogNode> Row(int i) {
  auto row = std::make_unique<RequestLogNode>();
  row->start_time = "2026-12-10 19:45:10.123";
  row->host = GStr::Format("10.1.2.%d", i % 20);
  row->user_agent = GStr::Format("Mozilla/5.0 (agent %d)", i % 5);
  row->identity_id = i % 7;
  row->status = 200;
  row->bytes_generated = 4000 + i % 100;
  row->bytes_output = 1500 + i % 100;
  row->duration = i % 250;
  row->thread_id = 4242;
  row->server_name = "www.example.com";
  row->script = "/app";
  row->method = "GET";
  row->path = GStr::Format("/shop/item%d.zml", i % 100);
  row->query = GStr::Format("id=%d", i % 100);
  row->referer = "http://www.example.com/app/shop/list.zml?page=2";
  row->keep_alive = true;
  return row;
}

// The same rows as the client runs them: INSERTs with the ids in one
// transaction, after `preamble`.
std::string ClientScript(const std::string& preamble) {
  const std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kestro-reqlog-" +
                           std::to_string(getpid()) + ".sql";
  std::ofstream out(path);
  out << preamble << "BEGIN;\n";
  for (int i = 0; i < kRows; ++i) {
    out << "INSERT INTO reqlog_row (tstamp, hostaddr_id, hostname_id, identity_id, servername_id, script_id, "
           "useragent_id, path_id, query_id, referer_path_id, referer_query_id, logtag_id, httpstatus, errlevel, "
           "method, bytes_input, bytes_generated, bytes_output, duration, kernel_time, user_time, db_wait_time, "
           "threadid, aborted, gzipped, chunked, keepalive) VALUES ('2026-12-10 19:45:10.123', "
        << 1 + i % 20 << ", NULL, " << (i % 7 == 0 ? std::string("NULL") : std::to_string(i % 7)) << ", 21, 22, "
        << 23 + i % 5 << ", " << 28 + i % 100 << ", " << 128 + i % 100 << ", 228, 229, NULL, 200, 0, 0, 0, "
        << 4000 + i % 100 << ", " << 1500 + i % 100 << ", " << i % 250 << ", 0, 0, 0, 4242, 0, 0, 0, 1);\n";
  }
  out << "COMMIT;\n";
  return path;
}

void FlushRows(benchmark::State& state, EngineOn& engine) {
  DBRequestLog log([] { return 0.0; },
                   std::make_unique<RequestLogRows>([&](const char* name) { return engine.Table(name); },
                                                    &SleepBeforeRetry));
  for (int i = 0; i < kRows; ++i) log.AddNode(Row(i));
  log.Flush(true);  // the texts stored once, as a running engine has them
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kRows; ++i) log.AddNode(Row(i));
    state.ResumeTiming();
    log.Flush(true);
  }
  if (log.GetQueuedCount() != 0) state.SkipWithError("rows were left queued");
  state.SetItemsProcessed(state.iterations() * kRows);
}

void ClientRows(benchmark::State& state, const std::vector<std::string>& argv) {
  for (auto _ : state) {
    const platform::ProcessResult result = platform::RunProcess(argv, kClientTimeoutMs);
    if (!result.Succeeded()) state.SkipWithError(("the client failed: " + result.output).c_str());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

std::string SqliteFile() {
  return std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kestro-reqlog-" + std::to_string(getpid()) +
         ".db";
}

refptr<GDBContext> SqliteContext(GDBEnv& env) {
  return new GDBContext(env, GStr(), "bench", SqliteConnectionString(SqliteFile()).c_str(), true);
}

void BM_ReqlogFlushSqlite(benchmark::State& state) {
  GDBEnv env;
  refptr<GDBContext> context = SqliteContext(env);
  Run(*context, kSqliteReqlogString);
  Run(*context, kReqlogRow);
  {
    EngineOn engine(context);
    FlushRows(state, engine);
  }
  context = nullptr;
  std::filesystem::remove(SqliteFile());
}
BENCHMARK(BM_ReqlogFlushSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3ClientInserts(benchmark::State& state) {
  GDBEnv env;
  refptr<GDBContext> context = SqliteContext(env);
  Run(*context, kReqlogRow);
  context = nullptr;
  const std::string script = ClientScript("");
  ClientRows(state, {"/usr/bin/sqlite3", SqliteFile(), ".read " + script});
  std::filesystem::remove(script);
  std::filesystem::remove(SqliteFile());
}
BENCHMARK(BM_Sqlite3ClientInserts)->Unit(benchmark::kMillisecond)->UseRealTime();

// A schema of the run's own on the local cluster; null (and the run
// skipped) without a cluster.
refptr<GDBContext> PostgresContext(GDBEnv& env, benchmark::State& state, std::string& schema) {
  const int port = PgClusterPort();
  if (port == 0) {
    state.SkipWithError(PgClusterProblem().c_str());
    return nullptr;
  }
  schema = "reqlog_bench_" + std::to_string(getpid());
  const std::string options = "BoolsAsChar=0;Protocol=7.4-2;";
  refptr<GDBContext> owner = new GDBContext(env, GStr(), "owner", PgConnectionString(port, options).c_str(), true);
  Run(*owner, "DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema + "; SET search_path TO " +
                  schema + "; " + kPostgresReqlogString + "; " + kReqlogRow);
  const std::string in_schema = PgConnectionString(port, options) + ";ConnSettings=SET search_path TO " + schema + ";";
  return new GDBContext(env, GStr(), "bench", in_schema.c_str(), true);
}

void BM_ReqlogFlushPostgres(benchmark::State& state) {
  GDBEnv env;
  std::string schema;
  refptr<GDBContext> context = PostgresContext(env, state, schema);
  if (!context) return;
  {
    EngineOn engine(context);
    FlushRows(state, engine);
  }
  Run(*context, "DROP SCHEMA " + schema + " CASCADE");
}
BENCHMARK(BM_ReqlogFlushPostgres)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PsqlClientInserts(benchmark::State& state) {
  GDBEnv env;
  std::string schema;
  refptr<GDBContext> context = PostgresContext(env, state, schema);
  if (!context) return;
  const std::string script = ClientScript("SET search_path TO " + schema + ";\n");
  ClientRows(state, {"/usr/bin/psql", "-h", "127.0.0.1", "-p", std::to_string(PgClusterPort()), "-U", "postgres", "-d",
                     "postgres", "-q", "-v", "ON_ERROR_STOP=1", "-f", script});
  std::filesystem::remove(script);
  Run(*context, "DROP SCHEMA " + schema + " CASCADE");
}
BENCHMARK(BM_PsqlClientInserts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
