// The database layer's per-request paths on a real SQLite file: a pooled
// connection taken and given back, and statements of the transaction form on
// an engine thread, with a transaction of their own and joining the
// thread's.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "tests/fakes/fake_thread_application.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdbenv.h"
#include "engine/db/layer/database_layer.h"
#include "engine/db/layer/layer_context.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/db/threads/gthread_db_side.h"
#include "tests/fakes/odbc_test_drivers.h"

namespace {

std::string BenchDatabase() {
  return std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kestro-pool-bench-" +
         std::to_string(getpid()) + ".db";
}

// A context on a SQLite file, the engine thread of the calling thread, and
// the layer finding the context for every name.
class EngineWithSqlite {
 public:
  EngineWithSqlite()
      : path_((UseTestOdbcDrivers(), BenchDatabase())),
        context_(new GDBContext(env_, GStr(), "bench", SqliteConnectionString(path_).c_str(), true)),
        layered_(new LayerContext(context_)),
        layer_([this](const char*, const char*) { return layered_; }),
        thread_(app_) {
    InstallDatabase(&layer_);
    ThreadOfThisThread() = &thread_;
    InstallGThreadDBSides([] { return ThreadOfThisThread(); });
  }
  ~EngineWithSqlite() {
    InstallGThreadDBSides(nullptr);
    ThreadOfThisThread() = nullptr;
    InstallDatabase(nullptr);
    unlink(path_.c_str());
  }

  GDBContext& Context() { return *context_; }
  GThread& Thread() { return thread_; }

 private:
  static GThread*& ThreadOfThisThread() {
    thread_local GThread* thread = nullptr;
    return thread;
  }

  std::string path_;
  GDBEnv env_;
  refptr<GDBContext> context_;
  refptr<DBLayerContext> layered_;
  DatabaseLayer layer_;
  FakeThreadApplication app_;
  GThread thread_;
};

void BM_PooledGetAndRelease(benchmark::State& state) {
  EngineWithSqlite engine;
  engine.Context().ReleaseDBConn(engine.Context().GetDBConn(nullptr, false, nullptr), GDBContext::kPoolByDefault, false);
  for (auto _ : state) {
    GDBConn* conn = engine.Context().GetDBConn(nullptr, false, nullptr);
    engine.Context().ReleaseDBConn(conn, GDBContext::kPoolByDefault, false);
  }
}
BENCHMARK(BM_PooledGetAndRelease)->Unit(benchmark::kMicrosecond);

// A statement with a transaction of its own: a connection from the pool,
// the query, the rollback and the connection given back.
void BM_StatementInItsOwnTransaction(benchmark::State& state) {
  EngineWithSqlite engine;
  for (auto _ : state) {
    GDBStmt stmt(false, GStr(), nullptr, 0);
    stmt.ExecDirect("SELECT 1");
    benchmark::DoNotOptimize(stmt.Fetch());
  }
}
BENCHMARK(BM_StatementInItsOwnTransaction)->Unit(benchmark::kMicrosecond);

// A statement joining the thread's open transaction.
void BM_StatementJoiningTheThreadsTransaction(benchmark::State& state) {
  EngineWithSqlite engine;
  engine.Thread().BeginTransaction(nullptr, nullptr, nullptr);
  for (auto _ : state) {
    GDBStmt stmt(true, GStr(), nullptr, 0);
    stmt.ExecDirect("SELECT 1");
    benchmark::DoNotOptimize(stmt.Fetch());
  }
  engine.Thread().EndTransaction();
}
BENCHMARK(BM_StatementJoiningTheThreadsTransaction)->Unit(benchmark::kMicrosecond);

}  // namespace
