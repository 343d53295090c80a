// Statements kept prepared on a connection (ExecKept) against a real SQLite
// file through unixODBC: what they read after the schema changed, through
// the engine or behind its back.
#include <gtest/gtest.h>

#include <string>

#include "engine/db/statement/gdbstmt.h"
#include "tests/engine/db/db_test_fixture.h"
#include "tests/engine/db/statement/edge_row.h"
#include "tests/fakes/fake_db_thread.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/temp_dir.h"

namespace {

class SqliteKeptStatementTest : public DbTest {
 protected:
  void SetUp() override {
    edge_row::Run(conn_, "CREATE TABLE t (a INTEGER)");
    edge_row::Run(conn_, "INSERT INTO t VALUES (1)");
    conn_.Transact(GDBConn::kCommit);
  }

  // The columns' names and the first row of `sql`, run through ExecKept on
  // the test's connection: "a=1".
  std::string FirstRow(const char* sql) {
    std::string row;
    {
      GDBStmt stmt(conn_);
      stmt.ExecKept(GStr(sql));
      const int columns = stmt.NumResultCols();
      if (stmt.Fetch() != 1) return "no row";
      for (int column = 1; column <= columns; ++column) {
        if (!row.empty()) row += " ";
        row += stmt.DescribeCol(column).name.str() + "=" + stmt.ReadData(column, SQL_VARCHAR, 0)->GetString();
      }
    }
    conn_.Transact(GDBConn::kCommit);  // lets other connections change the schema
    return row;
  }

  // `sql` on another connection, committed: a change behind the engine's back.
  void Elsewhere(const char* sql) {
    GDBConn other(context_.get());
    edge_row::Run(other, sql);
    other.Transact(GDBConn::kCommit);
  }

  TestOdbcDrivers drivers_;
  GDBEnv env_;
  FakeDBThread thread_;
  ScopedDBThread use_thread_{thread_};
  refptr<GDBContext> context_ = ConnectionContext(env_, SqliteConnectionString(dir_ / "t.db"), "lite");
  GDBConn conn_{context_.get()};
};

TEST_F(SqliteKeptStatementTest, ASchemaChangeTheContextLearntOfIsRead) {
  EXPECT_EQ(FirstRow("SELECT * FROM t"), "a=1");
  edge_row::Run(conn_, "ALTER TABLE t ADD COLUMN b INTEGER DEFAULT 2");
  conn_.Transact(GDBConn::kCommit);
  context_->NoteSchemaChange();
  EXPECT_EQ(FirstRow("SELECT * FROM t"), "a=1 b=2");
  EXPECT_EQ(conn_.GetKeptStatements().Count(), 1u);
}

TEST_F(SqliteKeptStatementTest, AStatementWhoseTableWentIsFreedAndATableMadeAgainIsRead) {
  EXPECT_EQ(FirstRow("SELECT a FROM t"), "a=1");
  Elsewhere("DROP TABLE t");
  EXPECT_NE(Raised<GSQLExc>([&] { FirstRow("SELECT a FROM t"); }), nullptr);
  conn_.Transact(GDBConn::kRollback);
  EXPECT_EQ(conn_.GetKeptStatements().Count(), 0u);
  Elsewhere("CREATE TABLE t (z INTEGER, a INTEGER)");
  Elsewhere("INSERT INTO t VALUES (9, 3)");
  EXPECT_EQ(FirstRow("SELECT a FROM t"), "a=3");
}

}  // namespace
