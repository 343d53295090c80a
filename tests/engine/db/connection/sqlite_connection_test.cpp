// The database layer against the real SQLite ODBC driver through unixODBC.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/db/db_test_fixture.h"
#include "tests/fakes/odbc_test_drivers.h"

namespace {

constexpr char kPassword[] = "Cl0sed-B00k";

class SqliteConnectionTest : public DbTest {
 protected:
  // A context on a fresh database file of this test, with a password in its
  // connection string (SQLite ignores it; the engine must still hide it).
  refptr<GDBContext> Context(const std::string& extra = "") {
    // The extra text lands directly behind the password, so it has to start with a semicolon or it
    // becomes part of the password.
    return ConnectionContext(env_, SqliteConnectionString(dir_ / "t.db") + ";PWD=" + kPassword + extra);
  }

  // Everything the engine wrote where people read it.
  std::string Written() { return TraceText() + ErrorLog(); }

  // Declared before env_, so the drivers are set up before the environment and torn down after it.
  TestOdbcDrivers drivers_;
  GDBEnv env_;
};

TEST_F(SqliteConnectionTest, LearnsItsDriverAndDialect) {
  refptr<GDBContext> context = Context();
  GDBConn conn(context.get());
  EXPECT_EQ(conn.GetDBMSName(), "SQLite");
  EXPECT_STREQ(context->GetDialect().dbms_name, "SQLite");
  EXPECT_FALSE(context->GetDBMSVersion().IsEmpty());
  context->ReadIsolationOptions(conn);
  // The options are a bit mask and 8 is ODBC's SQL_TXN_SERIALIZABLE, so equality also shows that
  // no other level is offered.
  EXPECT_EQ(context->GetIsolationOptions(), 8);
}

TEST_F(SqliteConnectionTest, ADuplicateKeyIsAnIntegrityViolation) {
  refptr<GDBContext> context = Context();
  GDBConn conn(context.get());
  conn.GetDBMSName();
  ASSERT_FALSE(Exec(conn, "CREATE TABLE orders (id INTEGER PRIMARY KEY, item TEXT)"));
  ASSERT_FALSE(Exec(conn, "INSERT INTO orders VALUES (1, 'a')"));
  // The table name is quoted here, yet the error's table attribute must come out as plain orders.
  refptr<GDBError> error = Exec(conn, "INSERT INTO \"orders\" VALUES (1, 'b')");
  ASSERT_TRUE(error);
  // The driver reports only the general state S1000 with SQLite's native code 19, a constraint
  // failure. The status keeps that raw state, while HasState must also answer to 23000, the state
  // that stands for an integrity violation on any system.
  EXPECT_EQ(error->GetStatus(), "S1000");
  EXPECT_EQ(error->GetNativeErrors(), "19");
  EXPECT_TRUE(error->HasState("23000"));
  EXPECT_EQ(error->GetErrMsg()->GetCode(), "D024");
  EXPECT_EQ(Attr(error->GetErrMsg(), "table"), "orders");
  EXPECT_NE(error->GetMessageText().Find("UNIQUE constraint failed: orders.id"), -1);
  EXPECT_FALSE(conn.IsBroken());
}

TEST_F(SqliteConnectionTest, WorkIsKeptOnlyWhenCommitted) {
  refptr<GDBContext> context = Context();
  {
    GDBConn conn(context.get());
    ASSERT_FALSE(Exec(conn, "CREATE TABLE t (v INTEGER)"));
    ASSERT_FALSE(Exec(conn, "INSERT INTO t VALUES (1)"));
    conn.Transact(GDBConn::kCommit);
    ASSERT_FALSE(Exec(conn, "INSERT INTO t VALUES (2)"));
    conn.Transact(GDBConn::kRollback);
    ASSERT_FALSE(Exec(conn, "INSERT INTO t VALUES (3)"));
  }  // the destructor rolls back what is open
  // Opened only after the block above has ended, because a write transaction still open on the
  // SQLite file would lock this connection out.
  GDBConn reader(context.get());
  // A row 2 or 3 would make this insert into a unique index fail.
  ASSERT_FALSE(Exec(reader, "CREATE UNIQUE INDEX one_row ON t ((v > 0))"));
  // The index holds v > 0, which is 0 or 1, so the table has room for one row of each kind. -1
  // gives 0 and fits; 4 gives 1 and collides with the committed row 1, which proves that this row
  // was kept.
  EXPECT_FALSE(Exec(reader, "INSERT INTO t VALUES (-1)"));
  EXPECT_TRUE(Exec(reader, "INSERT INTO t VALUES (4)"));
}

TEST_F(SqliteConnectionTest, SerializableIsOfferedAndCommittedIsRefused) {
  refptr<GDBContext> context = Context();
  GDBConn conn(context.get());
  context->ReadIsolationOptions(conn);
  EXPECT_TRUE(conn.SetIsolation("serializable"));
  EXPECT_EQ(conn.GetIsolation(), 8);
  // SQLite offers serializable alone, so asking for another level must raise an exception rather
  // than quietly keep or change the current one.
  std::unique_ptr<GFatalExc> raised = Raised<GFatalExc>([&] { conn.SetIsolation("committed"); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode(), "D033");
  EXPECT_EQ(Attr(raised->GetError(), "isolation"), "committed");
}

TEST_F(SqliteConnectionTest, TheConnectionStringPasswordReachesNoTraceLogOrError) {
  {
    refptr<GDBContext> context = Context();
    GDBConn conn(context.get());
    conn.GetHandle();
    // The statement is meant to fail, and its result is dropped: it is run for what the engine
    // writes about it.
    Exec(conn, "SELECT * FROM missing_table");
  }
  // The directory does not exist and NoCreat=1 forbids the driver to create a file, so the connect
  // itself fails and its error has to describe the source without showing the string.
  refptr<GDBContext> unreachable =
      ConnectionContext(env_, SqliteConnectionString(dir_ / "no/such/dir/t.db") + ";NoCreat=1;PWD=" + kPassword);
  GDBConn conn(unreachable.get());
  std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { conn.GetHandle(); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode(), "D020");
  EXPECT_EQ(Attr(raised->GetError(), "source"), "(connection string hidden)");
  const std::string everything = Written() + raised->GetText().str() + raised->GetError()->GetDebugInfo().str();
  // Guards the next check: with an empty trace the password would be absent for the wrong reason.
  EXPECT_NE(TraceText().find("SQLDriverConnect returned"), std::string::npos);
  EXPECT_EQ(everything.find(kPassword), std::string::npos) << everything;
}

}  // namespace
