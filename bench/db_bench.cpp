// The database layer's hot paths: turning a failed call into its error record
// and coded error, and opening a connection.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdbenv.h"
#include "engine/db/connection/gdberror.h"
#include "tests/fakes/fake_odbc.h"
#include "tests/fakes/odbc_test_drivers.h"

namespace {

// A failed statement with three diagnostic records, read into a GDBError
// and turned into its coded error (D032), as every database failure is.
void BM_GDBErrorOfThreeRecords(benchmark::State& state) {
  FakeOdbc odbc;
  GDBEnv env(odbc);
  refptr<GDBContext> context = new GDBContext(env, GStr(), "bench", "Driver=Fake;PWD=secret", true);
  GDBConn conn(context.get());
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  odbc.AllocHandle(SQL_HANDLE_STMT, conn.GetHandle(), &stmt);
  odbc.Script("SQLExecDirect",
              {SQL_ERROR,
               {{"40001", 1205, "[Microsoft][ODBC SQL Server Driver][SQL Server]Transaction was deadlocked"},
                {"01000", 3621, "[Microsoft][ODBC SQL Server Driver][SQL Server]The statement has been terminated."},
                {"01004", 0, "[Microsoft][ODBC SQL Server Driver]String data, right truncation"}}});
  odbc.ExecDirect(stmt, nullptr, 0);  // the records stay on the handle for every read below
  const GStr sql("UPDATE accounts SET amount = amount - 10 WHERE id = 1");
  for (auto _ : state) {
    refptr<GDBError> error = new GDBError("SQLExecDirect", SQL_ERROR, conn, stmt, sql, false);
    benchmark::DoNotOptimize(error->GetErrMsg().get());
  }
}
BENCHMARK(BM_GDBErrorOfThreeRecords)->Unit(benchmark::kNanosecond);

// Connecting to and disconnecting from a SQLite file through unixODBC.
void BM_SqliteConnect(benchmark::State& state) {
  UseTestOdbcDrivers();
  const std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kestro-bench.db";
  GDBEnv env;
  refptr<GDBContext> context = new GDBContext(env, GStr(), "bench", SqliteConnectionString(path).c_str(), true);
  for (auto _ : state) {
    GDBConn conn(context.get());
    benchmark::DoNotOptimize(conn.GetHandle());
  }
  unlink(path.c_str());
}
BENCHMARK(BM_SqliteConnect)->Unit(benchmark::kMicrosecond);

}  // namespace
