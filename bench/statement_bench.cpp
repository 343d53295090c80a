// What a statement costs over plain unixODBC: a prepared SELECT of 100 rows
// (integer, varchar, decimal, timestamp, text) read column by column with
// GDBStmt::ReadData into the language's values, and the same rows read with
// plain ODBC calls into C buffers, on SQLite and on PostgreSQL in one run.
// The overhead is the ratio of the two times of one database; a third run
// makes the plain calls' results into the same values, which separates the
// price of the values from the statement layer's own.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdbenv.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_item.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/pg_cluster.h"

namespace {

// Both readers get their connection string from Database, which fills the table on the first call
// for each database, and then open a connection of their own. They prepare kSelect once, outside
// the timed loop, so an iteration covers executing, fetching, reading five columns and closing the
// cursor. Each iteration counts its rows against kRows, so a run over missing data is reported as
// an error and not as a fast result. The benchmark functions at the end differ only in the flags
// they pass.
constexpr int kRows = 100;
constexpr char kSelect[] = "SELECT i, v, d, ts, t FROM bench_rows";

// One entry per column of kSelect, in the same order; ReadWithGDBStmt passes both fields to
// ReadData. Only the decimal column has digits. A change to the select list needs the same change
// here, in the loop bound of 5 and in the plain reader's SQLGetData calls.
const struct {
  SQLSMALLINT type;
  int digits;
} kColumns[] = {{SQL_INTEGER, 0}, {SQL_VARCHAR, 0}, {SQL_DECIMAL, 2}, {SQL_TIMESTAMP, 0}, {SQL_LONGVARCHAR, 0}};

std::string SqlitePath() { return std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kestro-stmt-bench.db"; }

// The connection string of a database holding the 100 rows; "" (with the
// reason in `problem`) when it cannot be had.
std::string Database(bool postgres, std::string& problem) {
  UseTestOdbcDrivers();
  std::string connection;
  if (postgres) {
    const int port = PgClusterPort();
    // Without a cluster the empty string makes the caller skip its run with this reason, so the
    // SQLite figures can still be had.
    if (port == 0) {
      problem = PgClusterProblem();
      return std::string();
    }
    connection = PgConnectionString(port, "BoolsAsChar=0;Protocol=7.4-2;MaxLongVarcharSize=65536;");
  } else {
    connection = SqliteConnectionString(SqlitePath());
  }
  // Index 0 is SQLite, 1 PostgreSQL. The library may call a benchmark function several times while
  // it settles the iteration count; the flag keeps the table from being rebuilt each time.
  static bool filled[2] = {false, false};
  if (!filled[postgres]) {
    GDBEnv env;
    refptr<GDBContext> context = new GDBContext(env, GStr(), "bench", connection.c_str(), true);
    GDBConn conn(context.get());
    auto run = [&](const std::string& sql) {
      GDBStmt stmt(conn);
      stmt.ExecDirect(GStr(sql.c_str()));
    };
    // A table left by an earlier run would make the CREATE fail.
    run("DROP TABLE IF EXISTS bench_rows");
    run("CREATE TABLE bench_rows (i INTEGER, v VARCHAR(40), d DECIMAL(10,2), ts TIMESTAMP, t TEXT)");
    const std::string text(200, 't');
    for (int row = 1; row <= kRows; ++row) {
      // The seconds stay between 10 and 59, two digits and valid: row 1 gives 11, row 49 gives 59,
      // row 50 gives 10.
      run("INSERT INTO bench_rows VALUES (" + std::to_string(row) + ", 'name of row " + std::to_string(row) + "', " +
          std::to_string(row) + ".25, '2026-03-01 12:00:" + std::to_string(10 + row % 50) + "', '" + text + "')");
    }
    // The benchmarks read through other connections, which see the rows only once they are
    // committed.
    conn.Transact(GDBConn::kCommit);
    filled[postgres] = true;
  }
  return connection;
}

void ReadWithGDBStmt(benchmark::State& state, bool postgres) {
  std::string problem;
  const std::string connection = Database(postgres, problem);
  if (connection.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  GDBEnv env;
  refptr<GDBContext> context = new GDBContext(env, GStr(), "bench", connection.c_str(), true);
  GDBConn conn(context.get());
  GDBStmt stmt(conn);
  stmt.Prepare(GStr(kSelect));
  for (auto _ : state) {
    stmt.Execute();
    int rows = 0;
    while (stmt.Fetch()) {
      for (int column = 0; column < 5; ++column) {
        // ODBC numbers columns from 1, the array from 0.
        refptr<ZenItem> value = stmt.ReadData(column + 1, kColumns[column].type, kColumns[column].digits);
        benchmark::DoNotOptimize(value.get());
      }
      ++rows;
    }
    // Ends the result set so that the next iteration can execute the same prepared statement.
    stmt.Close();
    if (rows != kRows) state.SkipWithError("rows missing");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The plain calls' results made into the same values ReadData makes: what
// is left over against ReadData is the statement layer's own cost.
void MakeValues(SQLINTEGER i, const char* v, double d, const SQL_TIMESTAMP_STRUCT& ts, const std::string& t) {
  refptr<ZenItem> values[5] = {new ZenItem(static_cast<double>(i), 0), new ZenItem(v, -1), new ZenItem(d, 2),
                               new ZenItem(), new ZenItem(t.data(), static_cast<int>(t.size()))};
  GTimestampRecord record;
  // Copies raw bytes, so GTimestampRecord must keep the field layout of SQL_TIMESTAMP_STRUCT.
  std::memcpy(&record, &ts, sizeof record);
  values[3]->SetSQLDateTime(record, SQL_TIMESTAMP, 0);
  benchmark::DoNotOptimize(values);
}

void ReadWithPlainOdbc(benchmark::State& state, bool postgres, bool make_values) {
  std::string problem;
  const std::string connection = Database(postgres, problem);
  if (connection.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  SQLHENV env;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  // The version has to be set before a connection handle can be allocated from the environment.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
  SQLHDBC dbc;
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection.c_str())), SQL_NTS, nullptr,
                   0, nullptr, SQL_DRIVER_NOPROMPT);
  // All iterations then run in one transaction, which the rollback after the loop ends.
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kSelect)), SQL_NTS);
  for (auto _ : state) {
    SQLExecute(stmt);
    int rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
      SQLINTEGER i = 0;
      char v[2048];
      double d = 0;
      SQL_TIMESTAMP_STRUCT ts;
      std::string t;
      SQLLEN indicator = 0;
      // The columns are read in ascending order, since many drivers can't go back to an earlier
      // one.
      SQLGetData(stmt, 1, SQL_C_SLONG, &i, sizeof i, &indicator);
      SQLGetData(stmt, 2, SQL_C_CHAR, v, sizeof v, &indicator);
      SQLGetData(stmt, 3, SQL_C_DOUBLE, &d, sizeof d, &indicator);
      SQLGetData(stmt, 4, SQL_C_TIMESTAMP, &ts, sizeof ts, &indicator);
      char piece[16384];
      // A full buffer holds 16383 characters and a terminating NUL, which is left out. A text of
      // 20000 would add 16383 here and the last 3617 after the loop; the 200 characters of these
      // rows arrive in the first call and skip the body.
      while (SQLGetData(stmt, 5, SQL_C_CHAR, piece, sizeof piece, &indicator) == SQL_SUCCESS_WITH_INFO) {
        t.append(piece, sizeof piece - 1);
      }
      // For NULL the indicator is negative and for an empty text 0, so t stays empty.
      if (indicator > 0) t.append(piece);
      if (make_values) MakeValues(i, v, d, ts, t);
      benchmark::DoNotOptimize(i);
      benchmark::DoNotOptimize(v);
      benchmark::DoNotOptimize(d);
      benchmark::DoNotOptimize(ts);
      benchmark::DoNotOptimize(t);
      ++rows;
    }
    // Closes the cursor but keeps the prepared statement; executing again with the cursor open
    // would fail.
    SQLFreeStmt(stmt, SQL_CLOSE);
    if (rows != kRows) state.SkipWithError("rows missing");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  // Disconnecting is refused while a transaction is open, so it ends first; the handles then go
  // from the innermost outwards.
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

void BM_SqliteSelect100RowsReadData(benchmark::State& state) { ReadWithGDBStmt(state, false); }
void BM_SqliteSelect100RowsPlainOdbc(benchmark::State& state) { ReadWithPlainOdbc(state, false, false); }
void BM_SqliteSelect100RowsPlainOdbcAndValues(benchmark::State& state) { ReadWithPlainOdbc(state, false, true); }
void BM_PostgresSelect100RowsReadData(benchmark::State& state) { ReadWithGDBStmt(state, true); }
void BM_PostgresSelect100RowsPlainOdbc(benchmark::State& state) { ReadWithPlainOdbc(state, true, false); }
void BM_PostgresSelect100RowsPlainOdbcAndValues(benchmark::State& state) { ReadWithPlainOdbc(state, true, true); }

BENCHMARK(BM_SqliteSelect100RowsReadData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteSelect100RowsPlainOdbc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteSelect100RowsPlainOdbcAndValues)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostgresSelect100RowsReadData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostgresSelect100RowsPlainOdbc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostgresSelect100RowsPlainOdbcAndValues)->Unit(benchmark::kMicrosecond);

// The SQLite file goes when the run ends.
struct RemoveSqliteFile {
  // Runs at process exit, after the last benchmark, because Database won't fill the file a second
  // time. SqlitePath is worked out anew here, so TMPDIR must not change during the run.
  ~RemoveSqliteFile() { unlink(SqlitePath().c_str()); }
} remove_sqlite_file;

}  // namespace
