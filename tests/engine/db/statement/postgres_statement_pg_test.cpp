// Statements against a real PostgreSQL server through psqlODBC: the edge
// row, text in the engine's code page, the connection id, a cancel from the
// background pass, a query timeout, real deadlocks and a tolerated state.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/db/statement/gdbstmt.h"
#include "tests/engine/db/db_test_fixture.h"
#include "tests/engine/db/statement/edge_row.h"
#include "tests/engine/db/statement/pg_activity.h"
#include "tests/fakes/fake_db_thread.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/pg_cluster.h"
#include "tests/fakes/text_count.h"

namespace {

// Booleans as BIT, the statement-level rollback of a failed statement, and
// long texts above the test's 40000 characters.
constexpr char kDriverOptions[] = "BoolsAsChar=0;Protocol=7.4-2;MaxLongVarcharSize=65536;";

class PostgresStatementTest : public DbTest {
 protected:
  void SetUp() override {
    const int port = PgClusterPort();
    ASSERT_NE(port, 0) << PgClusterProblem();
    context_ = ConnectionContext(env_, PgConnectionString(port, kDriverOptions), "pg");
  }

  // The first column of the first row as text.
  std::string Scalar(GDBConn& conn, const std::string& sql) {
    GDBStmt stmt(conn);
    stmt.ExecDirect(GStr(sql.c_str()));
    EXPECT_EQ(stmt.Fetch(), 1) << sql;
    return stmt.ReadData(1, SQL_VARCHAR, 0)->GetString();
  }

  TestOdbcDrivers drivers_;
  GDBEnv env_;
  refptr<GDBContext> context_;
  FakeDBThread thread_;
  ScopedDBThread use_thread_{thread_};
};

TEST_F(PostgresStatementTest, TheEdgeRowRoundTrips) {
  GDBConn conn(context_.get());
  edge_row::CreateTable(conn, {"BOOLEAN", "BYTEA"});
  edge_row::ExpectLines(edge_row::Insert(conn));
  edge_row::ExpectReadBack(conn);
  GDBStmt stmt(conn);
  stmt.ExecDirect(GStr("SELECT c, d, bt, dc, ts, t40000 FROM edge_row"));
  const struct {
    SQLSMALLINT type;
    SQLSMALLINT digits;
  } described[] = {{SQL_CHAR, 0}, {SQL_DATE, 0}, {SQL_BIT, 0}, {SQL_NUMERIC, 2}, {SQL_TIMESTAMP, 6},
                   {SQL_LONGVARCHAR, 0}};
  for (int i = 0; i < 6; ++i) {
    const DBColumnDescription column = stmt.DescribeCol(i + 1);
    EXPECT_EQ(column.sql_type, described[i].type) << column.name.c_str();
    EXPECT_EQ(column.digits, described[i].digits) << column.name.c_str();
  }
}

TEST_F(PostgresStatementTest, TheServerConvertsBetweenTheEngineCodePageAndTheDatabase) {
  GDBConn conn(context_.get());
  EXPECT_EQ(Scalar(conn, "SHOW client_encoding"), "WIN1252");
  conn.Transact(GDBConn::kRollback);
  EXPECT_EQ(Scalar(conn, "SHOW client_encoding"), "WIN1252") << "a rollback keeps it";
  edge_row::Run(conn, "DROP TABLE IF EXISTS names");
  edge_row::Run(conn, "CREATE TABLE names (name VARCHAR(40))");
  edge_row::Run(conn, "INSERT INTO names VALUES ('caf\xE9 \x80')");
  conn.Transact(GDBConn::kCommit);
  EXPECT_EQ(Scalar(conn, "SELECT encode(convert_to(name, 'UTF8'), 'hex') FROM names"), "636166c3a920e282ac")
      << "UTF-8 in the database";
  EXPECT_EQ(Scalar(conn, "SELECT name FROM names"), "caf\xE9 \x80");
  // A character the code page lacks, written by another program, cannot be
  // sent: the server says so.
  edge_row::Run(conn, "INSERT INTO names VALUES (chr(937))");
  std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { Scalar(conn, "SELECT name FROM names WHERE name <> 'x'"); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(Attr(raised->GetError(), "status"), "22P05");
  conn.Transact(GDBConn::kRollback);
}

TEST_F(PostgresStatementTest, StatementsRegisterAndTheConnectionKnowsItsServerProcess) {
  GDBConn conn(context_.get());
  const int32_t id = conn.GetConnectionID();
  EXPECT_GT(id, 0);
  EXPECT_EQ(Scalar(conn, "SELECT pg_backend_pid()"), std::to_string(id));
  GDBStmt stmt(conn);
  EXPECT_EQ(stmt.GetAsyncMode(), GDBStmt::kAsyncRegistered) << "psqlODBC takes the option and stays synchronous";
  EXPECT_TRUE(stmt.IsCancellableFromOtherThreads());
  conn.SetDeadlockPriority(GStr("LOW"));  // nothing to send to PostgreSQL
  EXPECT_FALSE(conn.IsBroken());
}

TEST_F(PostgresStatementTest, TheBackgroundPassCancelsAStatementWhoseClientHasGone) {
  GDBConn conn(context_.get());
  GDBConn watcher(context_.get());
  const int32_t pid = conn.GetConnectionID();
  std::unique_ptr<GSQLExc> raised;
  std::thread request([&] {
    GDBStmt stmt(conn);
    try {
      stmt.ExecDirect(GStr("SELECT pg_sleep(5)"));
    } catch (GSQLExc* e) {
      raised.reset(e);
    }
  });
  WaitUntilRunning(watcher, pid, "pg_sleep");
  thread_.request_gone = true;
  thread_.CancelIfRequestGone();
  request.join();
  ASSERT_TRUE(raised) << "the statement ran to its end";
  EXPECT_EQ(raised->GetError()->GetCode(), "D035");
  EXPECT_EQ(Attr(raised->GetError(), "status"), "57014");
  EXPECT_EQ(thread_.owner_trace.size(), 1u);
  conn.Transact(GDBConn::kRollback);
}

TEST_F(PostgresStatementTest, AQueryTimeoutIsNotACancel) {
  GDBConn conn(context_.get());
  GDBStmt stmt(conn);
  stmt.SetQueryTimeout(1);
  std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { stmt.ExecDirect(GStr("SELECT pg_sleep(3)")); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(Attr(raised->GetError(), "status"), "57014");
  EXPECT_EQ(raised->GetError()->GetCode(), "D019");
  EXPECT_TRUE(stmt.GetLastError()->HasState("S1T00"));
  conn.Transact(GDBConn::kRollback);
}

TEST_F(PostgresStatementTest, AToleratedStateReturnsWithoutRaising) {
  GDBConn conn(context_.get());
  edge_row::Run(conn, "DROP TABLE IF EXISTS guarded");
  edge_row::Run(conn, "CREATE TABLE guarded (id INTEGER)");
  edge_row::Run(conn, "DO $$BEGIN CREATE ROLE kestro_outsider NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$");
  conn.Transact(GDBConn::kCommit);
  edge_row::Run(conn, "SET ROLE kestro_outsider");
  GDBStmt stmt(conn);
  EXPECT_EQ(stmt.ExecDirect(GStr("SELECT * FROM guarded WHERE 1 = 2"), -1, "42501"), SQL_ERROR);
  EXPECT_EQ(stmt.GetLastError()->GetStatus(), "42501");
  std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { stmt.ExecDirect(GStr("SELECT * FROM guarded")); });
  ASSERT_TRUE(raised);
  conn.Transact(GDBConn::kRollback);
}

// Two threads lock two rows in opposite order, over and over; the victim's
// server process waits with deadlock_timeout 200ms and is chosen each time.
class PostgresDeadlockTest : public PostgresStatementTest {
 protected:
  void SetUp() override {
    PostgresStatementTest::SetUp();
    if (HasFatalFailure()) return;
    GDBConn conn(context_.get());
    edge_row::Run(conn, "DROP TABLE IF EXISTS deadlock_rows");
    edge_row::Run(conn, "CREATE TABLE deadlock_rows (id INTEGER PRIMARY KEY)");
    edge_row::Run(conn, "INSERT INTO deadlock_rows VALUES (1), (2)");
    conn.Transact(GDBConn::kCommit);
  }

  // The victim's statement takes row 1, waits a little, then wants row 2;
  // the partner holds row 2 and then wants row 1. Returns the victim's error.
  std::unique_ptr<GSQLExc> RunVictim(int deadlock_mode) {
    GDBConn victim(context_.get());
    GDBConn partner(context_.get());
    GDBConn watcher(context_.get());
    const std::string victim_pid = std::to_string(victim.GetConnectionID());
    const std::string partner_pid = std::to_string(partner.GetConnectionID());
    // The server checks a wait for a deadlock once, after deadlock_timeout,
    // and the backend that finds one is the victim: the partner checks too
    // late to find one first.
    edge_row::Run(partner, "SET deadlock_timeout = '10s'");
    partner.Transact(GDBConn::kCommit);
    std::atomic<bool> victim_done{false};
    std::atomic<bool> row_2_held{false};
    std::string partner_failure;
    std::thread partner_thread([&] {
      try {
        PartnerRounds(partner, watcher, "SELECT 1 WHERE " + partner_pid + " = ANY (pg_blocking_pids(" + victim_pid + "))",
                      victim_done, row_2_held);
      } catch (GSQLExc* e) {
        std::unique_ptr<GSQLExc> owned(e);
        partner_failure = e->GetText().str();
        row_2_held = true;
      }
    });
    while (!row_2_held) std::this_thread::yield();
    std::unique_ptr<GSQLExc> raised;
    if (partner_failure.empty()) {
      GDBStmt stmt(victim);
      try {
        stmt.ExecDirect(GStr("DO $$BEGIN PERFORM id FROM deadlock_rows WHERE id = 1 FOR UPDATE; "
                             "PERFORM pg_sleep(0.3); PERFORM id FROM deadlock_rows WHERE id = 2 FOR UPDATE; END$$"),
                        deadlock_mode);
      } catch (GSQLExc* e) {
        raised.reset(e);
      }
    }
    victim_done = true;
    victim.Transact(GDBConn::kRollback);
    partner_thread.join();
    EXPECT_EQ(partner_failure, "") << "the partner was never to be the victim";
    return raised;
  }

  // Holds row 2 until the victim waits for it, then wants row 1; again and
  // again until the victim is done.
  static void PartnerRounds(GDBConn& partner, GDBConn& watcher, const std::string& victim_blocked,
                            std::atomic<bool>& victim_done, std::atomic<bool>& row_2_held) {
      while (!victim_done) {
        edge_row::Run(partner, "SELECT id FROM deadlock_rows WHERE id = 2 FOR UPDATE");
        row_2_held = true;
        // Until the victim waits for row 2 (or is done).
        bool waiting = false;
        while (!waiting && !victim_done) {
          GDBStmt probe(watcher);
          probe.ExecDirect(GStr(victim_blocked.c_str()));
          waiting = probe.Fetch() == 1;
          probe.Close();
          watcher.Transact(GDBConn::kRollback);
        }
        if (waiting) edge_row::Run(partner, "SELECT id FROM deadlock_rows WHERE id = 1 FOR UPDATE");
        partner.Transact(GDBConn::kRollback);
      }
  }
};

TEST_F(PostgresDeadlockTest, ModeOneRetriesAFirstStatementOnceThenReportsTheDeadlock) {
  std::unique_ptr<GSQLExc> raised = RunVictim(1);
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode(), "D032");
  EXPECT_EQ(Attr(raised->GetError(), "status"), "40P01");
  EXPECT_EQ(CountOccurrences(ErrorLog(), "Since this is the first statement in this transaction"), 1) << ErrorLog();
  EXPECT_EQ(CountOccurrences(TraceText(), "Transaction aborted due to deadlock"), 1);
  EXPECT_EQ(CountOccurrences(TraceText(), "Deadlock detected!"), 2);
}

TEST_F(PostgresDeadlockTest, ModeTwoTriesFiveTimesWhileNoRowsWereChanged) {
  std::unique_ptr<GSQLExc> raised = RunVictim(2);
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode(), "D032");
  EXPECT_EQ(CountOccurrences(TraceText(), "Transaction aborted due to deadlock"), 4);
  EXPECT_EQ(CountOccurrences(TraceText(), "Deadlock detected!"), 5);
  // The error log takes a repeated message once in 5 seconds.
  EXPECT_EQ(CountOccurrences(ErrorLog(), "Since no rows have been updated in this transaction so far"), 1) << ErrorLog();
}

}  // namespace
