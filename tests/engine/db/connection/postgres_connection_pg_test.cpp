// The database layer against a real PostgreSQL server through psqlODBC.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/engine/db/db_test_fixture.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/pg_cluster.h"

namespace {

// Tests search traces, logs and error texts for this value, so it must not occur there for another
// reason.
constexpr char kPassword[] = "Pg-0nly-Kn0wn";

class PostgresConnectionTest : public DbTest {
 protected:
  void SetUp() override {
    port_ = PgClusterPort();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // server.
    ASSERT_NE(port_, 0) << PgClusterProblem();
  }

  // The port is a parameter so that a test can aim at one where the server is not listening.
  refptr<GDBContext> Context(int port) {
    return ConnectionContext(env_, PgConnectionString(port, std::string("Pwd=") + kPassword + ";"), "pg");
  }

  // A table of this test's own, empty.
  std::string FreshTable(GDBConn& conn, const std::string& name, const std::string& columns) {
    // The server keeps tables between tests and runs, so an earlier one is removed first.
    Exec(conn, "DROP TABLE IF EXISTS " + name);
    EXPECT_FALSE(Exec(conn, "CREATE TABLE " + name + " (" + columns + ")"));
    // PostgreSQL creates tables inside the transaction. Without this commit a later rollback would
    // remove the table, and other connections could not see it.
    conn.Transact(GDBConn::kCommit);
    return name;
  }

  // Declared before env_, so it is set up before the environment is made and outlives it.
  TestOdbcDrivers drivers_;
  GDBEnv env_;
  int port_ = 0;
};

TEST_F(PostgresConnectionTest, ADuplicateKeyIsAnIntegrityViolation) {
  refptr<GDBContext> context = Context(port_);
  GDBConn conn(context.get());
  EXPECT_EQ(conn.GetDBMSName(), "PostgreSQL");
  FreshTable(conn, "orders", "id INTEGER PRIMARY KEY");
  ASSERT_FALSE(Exec(conn, "INSERT INTO orders VALUES (1)"));
  // The quoted, qualified name checks that the error still reports plain "orders".
  refptr<GDBError> error = Exec(conn, "INSERT INTO \"public\".\"orders\" VALUES (1)");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetStatus(), "23505");
  EXPECT_EQ(error->GetAliasStates(), "23000");
  EXPECT_EQ(error->GetErrMsg()->GetCode(), "D024");
  EXPECT_EQ(Attr(error->GetErrMsg(), "table"), "orders");
  EXPECT_FALSE(conn.IsBroken());
  // After an error PostgreSQL refuses further statements until the transaction is rolled back.
  conn.Transact(GDBConn::kRollback);
}

TEST_F(PostgresConnectionTest, AWrongPortIsACannotConnectWithTheConnectionStringHidden) {
  refptr<GDBContext> context = Context(1);
  GDBConn conn(context.get());
  // Building the GDBConn does not fail; the connection is attempted when the handle is asked for.
  std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { conn.GetHandle(); });
  ASSERT_TRUE(raised);
  refptr<GErrMsg> error = raised->GetError();
  EXPECT_EQ(error->GetCode(), "D020");
  EXPECT_EQ(Attr(error, "source"), "(connection string hidden)");
  EXPECT_EQ(Attr(error, "status"), "08001");
  EXPECT_TRUE(conn.IsBroken());
  const std::string everything =
      TraceText() + ErrorLog() + raised->GetText().str() + error->GetDebugInfo().str();
  EXPECT_EQ(everything.find(kPassword), std::string::npos) << everything;
  // The whole connection string must stay hidden, not only its password.
  EXPECT_EQ(everything.find("Port=1"), std::string::npos) << everything;
}

TEST_F(PostgresConnectionTest, SerializableIsSetAndReadBack) {
  refptr<GDBContext> context = Context(port_);
  GDBConn conn(context.get());
  // SetIsolation is judged against the levels read here. The server offers 1, 2, 4 and 8 but not
  // snapshot, which is 32, so that request raises D033 below.
  context->ReadIsolationOptions(conn);
  EXPECT_EQ(context->GetIsolationOptions(), 1 | 2 | 4 | 8);
  EXPECT_TRUE(conn.SetIsolation("Serializable"));
  EXPECT_EQ(conn.GetIsolation(), 8);
  EXPECT_TRUE(conn.SetIsolation("committed"));
  EXPECT_EQ(conn.GetIsolation(), 2);
  std::unique_ptr<GFatalExc> raised = Raised<GFatalExc>([&] { conn.SetIsolation("snapshot"); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode(), "D033");
  EXPECT_EQ(TraceText().find(kPassword), std::string::npos);
}

TEST_F(PostgresConnectionTest, ADeadlockVictimIsASerializationError) {
  refptr<GDBContext> context = Context(port_);
  GDBConn first(context.get());
  GDBConn second(context.get());
  first.GetDBMSName();
  FreshTable(first, "accounts", "id INTEGER PRIMARY KEY, amount INTEGER");
  ASSERT_FALSE(Exec(first, "INSERT INTO accounts VALUES (1, 0), (2, 0)"));
  // Makes the rows visible to the second connection and releases the first one's locks.
  first.Transact(GDBConn::kCommit);

  // Each connection now holds the row the other will ask for next, which sets up the cycle.
  ASSERT_FALSE(Exec(first, "UPDATE accounts SET amount = 1 WHERE id = 1"));
  ASSERT_FALSE(Exec(second, "UPDATE accounts SET amount = 2 WHERE id = 2"));
  // Either may be chosen as the victim; it rolls back at once, as the engine
  // does, which lets the other one go on.
  refptr<GDBError> first_error;
  // A call waiting for a lock blocks its thread, so the two crossing updates need one each. Until
  // the join, only this thread may use `first` and `first_error`.
  std::thread blocked([&] {
    first_error = Exec(first, "UPDATE accounts SET amount = 1 WHERE id = 2");
    if (first_error) first.Transact(GDBConn::kRollback);
  });
  refptr<GDBError> second_error = Exec(second, "UPDATE accounts SET amount = 2 WHERE id = 1");
  if (second_error) second.Transact(GDBConn::kRollback);
  blocked.join();
  // The one that was not the victim still has its transaction open, and this ends it.
  first.Transact(GDBConn::kRollback);
  second.Transact(GDBConn::kRollback);

  ASSERT_TRUE(first_error || second_error);
  // The server breaks the cycle by failing one side, so exactly one error is expected.
  ASSERT_FALSE(first_error && second_error);
  refptr<GDBError> victim = first_error ? first_error : second_error;
  EXPECT_EQ(victim->GetStatus(), "40P01");
  // The driver reports 40P01; the match comes from the alias state the PostgreSQL dialect adds.
  EXPECT_TRUE(victim->HasState("40001"));
  EXPECT_EQ(victim->GetErrMsg()->GetCode(), "D032");
}

}  // namespace
