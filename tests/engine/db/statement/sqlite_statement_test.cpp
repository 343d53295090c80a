// Statements against a real SQLite file through unixODBC and the SQLite
// ODBC driver: the edge row, the statement mode, a busy database, and the
// conversion between the engine's code page and the UTF-8 SQLite stores.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/db/statement/gdbstmt.h"
#include "tests/engine/db/db_test_fixture.h"
#include "tests/engine/db/statement/edge_row.h"
#include "tests/fakes/fake_db_thread.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/temp_dir.h"

namespace {

class SqliteStatementTest : public DbTest {
 protected:
  // Each call makes a new context on the same file in the test's directory. Tests call it
  // themselves instead of getting it from SetUp, so that one of them can use a connection string
  // of its own.
  refptr<GDBContext> Context() { return ConnectionContext(env_, SqliteConnectionString(dir_ / "t.db"), "lite"); }

  // The first column of the first row as text, read with ReadData.
  std::string Scalar(GDBConn& conn, const std::string& sql) {
    // Ends with the function, after the value has been copied into the returned string.
    GDBStmt stmt(conn);
    stmt.ExecDirect(GStr(sql.c_str()));
    EXPECT_EQ(stmt.Fetch(), 1) << sql;
    return stmt.ReadData(1, SQL_VARCHAR, 0)->GetString();
  }

  TestOdbcDrivers drivers_;
  GDBEnv env_;
  FakeDBThread thread_;
  // Declared after `thread_`, which it refers to: members are built in this order and destroyed in
  // reverse.
  ScopedDBThread use_thread_{thread_};
};

TEST_F(SqliteStatementTest, TheEdgeRowRoundTrips) {
  refptr<GDBContext> context = Context();
  GDBConn conn(context.get());
  edge_row::CreateTable(conn, {"BIT", "BLOB"});
  edge_row::ExpectLines(edge_row::Insert(conn));
  edge_row::ExpectReadBack(conn);
}

TEST_F(SqliteStatementTest, StatementsRunSynchronouslyAndAreNeverCancelledFromAnotherThread) {
  refptr<GDBContext> context = Context();
  GDBConn conn(context.get());
  GDBStmt stmt(conn);
  EXPECT_EQ(stmt.GetAsyncMode(), GDBStmt::kAsyncRegistered) << "the driver takes the option and stays synchronous";
  // The statement is registered with the thread although it cannot be cancelled from outside;
  // registration and cancellability are separate answers.
  EXPECT_EQ(thread_.statements.Count(), 1);
  EXPECT_FALSE(stmt.IsCancellableFromOtherThreads());
  // SQLite runs inside the process, so there is no server session to give a number, and 0 stands
  // for none.
  EXPECT_EQ(conn.GetConnectionID(), 0);
}

TEST_F(SqliteStatementTest, ABusyDatabaseIsRetriedAfterARollbackAsLongAsNothingWasChanged) {
  // A lock waits 50 ms before the driver gives up.
  refptr<GDBContext> context =
      ConnectionContext(env_, "Driver=SQLite3;Database=" + (dir_ / "t.db") + ";Timeout=50", "lite");
  GDBConn holder(context.get());
  GDBConn victim(context.get());
  edge_row::Run(holder, "CREATE TABLE stock (n INTEGER)");
  // Committed so that the victim's connection sees the table and fails only on the lock.
  holder.Transact(GDBConn::kCommit);
  edge_row::Run(holder, "INSERT INTO stock VALUES (1)");  // holds the write lock until it ends
  GDBStmt stmt(victim);
  // The holder keeps its transaction open throughout the call, so each attempt meets the same lock
  // and the error comes out once the retries are used up. The victim has changed nothing yet,
  // which is what mode 2 asks for before it rolls back and tries again.
  std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { stmt.ExecDirect(GStr("INSERT INTO stock VALUES (2)"), 2); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode(), "D032");
  EXPECT_NE(TraceText().find("Deadlock detected! retries = 5"), std::string::npos) << TraceText();
  EXPECT_NE(TraceText().find("GDBConn::Transact(ROLLBACK)"), std::string::npos);
  // Once the holder is done, the same statement goes through.
  holder.Transact(GDBConn::kCommit);
  // The statement object that raised is used again without a Reset.
  EXPECT_EQ(stmt.ExecDirect(GStr("INSERT INTO stock VALUES (2)"), 2), SQL_SUCCESS);
  victim.Transact(GDBConn::kCommit);
}

TEST_F(SqliteStatementTest, RowCountsTablesAndColumnAttributes) {
  refptr<GDBContext> context = Context();
  GDBConn conn(context.get());
  edge_row::Run(conn, "CREATE TABLE stock (n INTEGER)");
  edge_row::Run(conn, "INSERT INTO stock VALUES (1), (2), (3)");
  conn.Transact(GDBConn::kCommit);
  GDBStmt stmt(conn);
  // Of the rows 1, 2 and 3 two match, which leaves 1, 3 and 4.
  stmt.ExecDirect(GStr("UPDATE stock SET n = n + 1 WHERE n > 1"));
  EXPECT_EQ(stmt.RowCount(), 2);
  EXPECT_EQ(conn.GetRowsAffected(), 2);
  // Adds to the rows already counted, on the statement and on its connection alike: 2 + 3 = 5.
  stmt.HandleDependencies(3);
  EXPECT_EQ(stmt.GetRows(), 5);
  EXPECT_EQ(conn.GetRowsAffected(), 5);
  conn.Transact(GDBConn::kCommit);

  // Leaves the finished update behind before the same statement runs a catalog call.
  stmt.Reset();
  stmt.Tables("'TABLE'");
  std::vector<std::string> tables;
  while (stmt.Fetch()) tables.push_back(stmt.ReadData(3, SQL_VARCHAR, 0)->GetString());
  // Column 3 of the ODBC catalog result is the table's name.
  EXPECT_EQ(tables, std::vector<std::string>{"stock"});

  // A name longer than the first 128 bytes of the attribute buffer.
  const std::string alias(200, 'n');
  stmt.Reset();
  // The second column is NULL in every row, for the length and data checks below.
  stmt.ExecDirect(GStr(("SELECT n AS " + alias + ", NULL AS empty FROM stock ORDER BY n").c_str()));
  EXPECT_EQ(stmt.NumResultCols(), 2);
  EXPECT_EQ(stmt.ColAttribute(1, SQL_COLUMN_NAME).str(), alias);
  EXPECT_EQ(stmt.DescribeCol(1).name.str(), alias);
  ASSERT_EQ(stmt.Fetch(), 1);
  // The first row holds n = 1, whose text is one character long.
  EXPECT_EQ(stmt.GetDataLength(1), 1);
  EXPECT_EQ(stmt.GetDataLength(2), SQL_NULL_DATA);
  char text[8];
  // GetData answers SQL_NULL_DATA, which is -1, so a NULL differs from an empty text.
  EXPECT_EQ(stmt.GetData(2, SQL_C_CHAR, text, sizeof text), -1);
  EXPECT_EQ(stmt.MoreResults(), 0);
}

class SqliteTextTest : public SqliteStatementTest {
 protected:
  // Context() uses members of the base classes, which are complete by now. `context_` has to stay
  // declared before `conn_`, which is built from it.
  SqliteTextTest() : context_(Context()), conn_(context_.get()) {
    edge_row::Run(conn_, "CREATE TABLE names (name VARCHAR(200), note TEXT)");
    conn_.Transact(GDBConn::kCommit);
  }

  refptr<GDBContext> context_;
  GDBConn conn_;
};

TEST_F(SqliteTextTest, EngineTextIsStoredAsUtf8AndReadBackAsEngineText) {
  edge_row::Run(conn_, "INSERT INTO names VALUES ('caf\xE9 \x80', 'na\xEFve')");
  // hex() shows the stored bytes, untouched by the conversion on reading: \xE9 became C3A9 and
  // \x80 became E282AC, so 6 engine bytes are 9 in the file.
  EXPECT_EQ(Scalar(conn_, "SELECT hex(name) FROM names"), "636166C3A920E282AC") << "UTF-8 in the file";
  EXPECT_EQ(Scalar(conn_, "SELECT name FROM names"), "caf\xE9 \x80");
  GDBStmt stmt(conn_);
  stmt.ExecDirect(GStr("SELECT note FROM names"));
  ASSERT_EQ(stmt.Fetch(), 1);
  // Reads the other column as a long text, so that this type is seen to be converted too.
  EXPECT_STREQ(stmt.ReadData(1, SQL_LONGVARCHAR, 0)->GetString(), "na\xEFve");
}

TEST_F(SqliteTextTest, AUtf8CharacterTheCodePageLacksReadsAsAQuestionMark) {
  // Written by another program: an omega and a euro sign.
  edge_row::Run(conn_, "INSERT INTO names VALUES (char(937, 32, 8364), NULL)");
  // 937 has no place in the code page and turns into one question mark, while 8364 has one and
  // comes back as \x80; the read does not fail.
  EXPECT_EQ(Scalar(conn_, "SELECT name FROM names"), "? \x80");
}

TEST_F(SqliteTextTest, ParametersAreSentAsUtf8) {
  // An array rather than a literal, because the parameter is bound to this memory and the test
  // overwrites it between two executions.
  char bound[] = "M\xFCller";
  const DBColumnDescription name{GStr("name"), SQL_VARCHAR, 200, 0, SQL_NULLABLE};
  const DBColumnDescription note{GStr("note"), SQL_LONGVARCHAR, 0, 0, SQL_NULLABLE};
  {
    GDBStmt stmt(conn_);
    stmt.Prepare(GStr("INSERT INTO names VALUES (?, ?)"));
    stmt.BindParameter(1, SQL_C_CHAR, bound, &name);
    // Only announces the second value. Execute then answers SQL_NEED_DATA, ParamData asks for the
    // parameter, PutData sends its text, and the next ParamData finishes the execution.
    stmt.BindParameterAtExec(2, SQL_C_CHAR, &note);
    ASSERT_EQ(stmt.Execute(), SQL_NEED_DATA);
    ASSERT_EQ(stmt.ParamData(), SQL_NEED_DATA);
    stmt.PutData("\xE0 bient\xF4t", SQL_NTS);
    ASSERT_EQ(stmt.ParamData(), SQL_SUCCESS);
    // The same bound buffer, now plain ASCII.
    std::strcpy(bound, "Muller");
    // The bound buffer has to be read and converted anew at each Execute; a converted copy kept
    // from the first run would store "Müller" twice.
    ASSERT_EQ(stmt.Execute(), SQL_NEED_DATA);
    ASSERT_EQ(stmt.ParamData(), SQL_NEED_DATA);
    stmt.PutData("x", SQL_NTS);
    ASSERT_EQ(stmt.ParamData(), SQL_SUCCESS);
  }
  // One \xFC became C3BC, so the six bound characters are stored as seven bytes; the text sent
  // through PutData is converted likewise.
  EXPECT_EQ(Scalar(conn_, "SELECT hex(name) || '/' || hex(note) FROM names WHERE rowid = 1"),
            "4DC3BC6C6C6572/C3A0206269656E74C3B474");
  EXPECT_EQ(Scalar(conn_, "SELECT name FROM names WHERE rowid = 2"), "Muller");
  GDBStmt stmt(conn_);
  stmt.Prepare(GStr("SELECT count(*) FROM names WHERE name = ?"));
  char wanted[] = "M\xFCller";
  stmt.BindParameter(1, SQL_C_CHAR, wanted, &name);
  stmt.Execute();
  ASSERT_EQ(stmt.Fetch(), 1);
  // The stored name is UTF-8, so the single match shows that the parameter in the condition was
  // converted as well.
  EXPECT_EQ(stmt.ReadData(1, SQL_INTEGER, 0)->GetNumber(), 1);
}

TEST_F(SqliteTextTest, PiecesOfAValueNeverSplitACharacter) {
  std::string engine;
  // Gives 150 characters, 100 of them two bytes long in UTF-8: 250 bytes in the file, read below
  // in many pieces.
  for (int i = 0; i < 50; ++i) engine += "\xE9t\xE9";
  edge_row::Run(conn_, "INSERT INTO names VALUES ('" + engine + "', NULL)");
  GDBStmt stmt(conn_);
  stmt.ExecDirect(GStr("SELECT name FROM names"));
  ASSERT_EQ(stmt.Fetch(), 1);
  std::string read;
  char piece[9];  // 8 bytes a piece: a two-byte character is often cut
  // Each call continues where the last one stopped, and the loop ends at the first answer that is
  // not positive.
  for (SQLLEN got; (got = stmt.GetData(1, SQL_C_CHAR, piece, sizeof piece)) > 0;) {
    // The answer is the length of this piece in engine text, neither what remains nor the UTF-8
    // length.
    EXPECT_EQ(static_cast<size_t>(got), std::strlen(piece));
    read.append(piece, static_cast<size_t>(got));
  }
  EXPECT_EQ(read, engine);
}

TEST_F(SqliteTextTest, BoundColumnsNamesAndMessagesAreEngineText) {
  // The literal is split after \xE9 because the following "e" is a hex digit and would be taken
  // into the escape.
  edge_row::Run(conn_, "CREATE TABLE \"r\xE9sum\xE9\" (\"ann\xE9" "e\" VARCHAR(10))");
  edge_row::Run(conn_, "INSERT INTO \"r\xE9sum\xE9\" VALUES ('\xE9t\xE9')");
  GDBStmt stmt(conn_);
  stmt.ExecDirect(GStr("SELECT \"ann\xE9" "e\" FROM \"r\xE9sum\xE9\""));
  EXPECT_EQ(stmt.DescribeCol(1).name, "ann\xE9" "e");
  EXPECT_EQ(stmt.ColAttribute(1, SQL_COLUMN_NAME), "ann\xE9" "e");
  char value[16];
  SQLLEN indicator = 0;
  // Bound after the execution but before Fetch, which fills the buffer and the indicator.
  stmt.BindCol(1, SQL_C_CHAR, value, sizeof value, &indicator);
  ASSERT_EQ(stmt.Fetch(), 1);
  EXPECT_STREQ(value, "\xE9t\xE9");
  // Counts the three engine characters, not the five bytes they take in UTF-8.
  EXPECT_EQ(indicator, 3);
  // The table name has an "s" too many, so the driver's message quotes a name with accents, and
  // that has to arrive in the engine's code page.
  std::unique_ptr<GSQLExc> raised =
      Raised<GSQLExc>([&] { edge_row::Run(conn_, "SELECT * FROM \"r\xE9sum\xE9s\""); });
  ASSERT_TRUE(raised);
  EXPECT_NE(Attr(raised->GetError(), "message").find("r\xE9sum\xE9s"), std::string::npos)
      << Attr(raised->GetError(), "message");
}

}  // namespace
