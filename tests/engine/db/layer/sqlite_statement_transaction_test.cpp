// Statements of the transaction form on an engine thread over a real SQLite
// file: joining the thread's transactions from the top down, opening their
// own (never joinable unless asked to use the current one), D015 for a
// context the thread has no transaction on, and a destructor that ends
// exactly the transaction its statement opened.
#include "tests/engine/db/layer/layer_thread_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "engine/db/statement/db_thread.h"

namespace {

// StackSize counts the transactions on the engine thread, which shows whether a statement joined
// one or opened its own.
class SqliteStatementTransactionTest : public LayerThreadTest {
 protected:
  void SetUp() override {
    UseContext(ConnectionContext(env_, SqliteConnectionString(dir_ / "st.db"), "test"));
    Run("CREATE TABLE orders (id INTEGER)");
  }
  std::string Count() {
    GDBConn conn(context_.get());
    return ScalarOf(conn, "SELECT count(*) FROM orders");
  }
  size_t StackSize() { return thread_->GetTransactions().size(); }
};

TEST_F(SqliteStatementTransactionTest, AnOwnTransactionKeepsOnlyCommittedWork) {
  // The uncommitted round comes first, so its insert would show up as a wrong count in both
  // rounds.
  for (const bool commit : {false, true}) {
    {
      GDBStmt stmt(false, GStr(), nullptr, 0);
      EXPECT_FALSE(stmt.IsJoined());
      EXPECT_EQ(StackSize(), 1u);
      EXPECT_FALSE(thread_->GetTransaction()->IsJoinable());
      stmt.ExecDirect("INSERT INTO orders VALUES (1)");
      // The statement's destructor does not commit. Work is kept only when the statement's
      // connection has been told to commit before.
      if (commit) stmt.GetConnection().Transact(GDBConn::kCommit);
    }
    EXPECT_EQ(StackSize(), 0u);
    EXPECT_EQ(Count(), commit ? "1" : "0") << "commit " << commit;
  }
  // A single idle connection after both rounds and both counts means each user gave it back and
  // the next took it again.
  EXPECT_EQ(context_->GetIdleConnections(), 1);
}

TEST_F(SqliteStatementTransactionTest, AStatementJoinsTheThreadsJoinableTransaction) {
  DBLayerTransaction* begun = thread_->BeginTransaction(nullptr, nullptr, nullptr);
  ASSERT_NE(begun, nullptr);
  {
    GDBStmt stmt(true, GStr(), nullptr, 0);
    EXPECT_TRUE(stmt.IsJoined());
    // Sharing the very same connection object is what joining means. The thread hands out the base
    // type, so a cast is needed to reach the connection.
    EXPECT_EQ(&stmt.GetConnection(), static_cast<GDBTransaction*>(begun)->GetConnection());
    stmt.ExecDirect("INSERT INTO orders VALUES (1)");
  }
  EXPECT_EQ(StackSize(), 1u) << "a joined statement leaves the transaction to its owner";
  EXPECT_TRUE(thread_->EndTransaction());
  EXPECT_EQ(Count(), "1");
}

TEST_F(SqliteStatementTransactionTest, OwnTransactionsAreJoinedOnlyByName) {
  // The false argument opens a transaction that others do not join by themselves. The next
  // statement therefore opens a second one, which is joinable because it asked to use the current
  // one, and the third joins that.
  GDBStmt own(false, GStr(), nullptr, 0);
  GDBStmt apart(true, GStr(), nullptr, 0);
  EXPECT_FALSE(apart.IsJoined()) << "the only transaction is another statement's own";
  EXPECT_NE(&apart.GetConnection(), &own.GetConnection());
  EXPECT_EQ(StackSize(), 2u);
  GDBStmt joining(true, GStr(), nullptr, 0);
  EXPECT_TRUE(joining.IsJoined()) << "asked to use the current one, its own is joinable";
  EXPECT_EQ(&joining.GetConnection(), &apart.GetConnection());
  // The context was set up as "test", so "TEST" shows that case is ignored, and "default" leads to
  // the same context. Both own transactions belong to it, and the search from the top finds the
  // one of apart first.
  for (const char* name : {"TEST", "default"}) {
    GDBStmt named(true, GStr(name), nullptr, 0);
    EXPECT_TRUE(named.IsJoined()) << name;
    EXPECT_EQ(&named.GetConnection(), &apart.GetConnection()) << name << ": the top one";
  }
}

TEST_F(SqliteStatementTransactionTest, AContextWithoutTransactionIsD015AndTheStackStaysAsItWas) {
  thread_->BeginTransaction(nullptr, nullptr, nullptr);
  // The constructor itself throws, so no destructor runs for this statement. The constructor must
  // leave the stack as it found it, with just the transaction begun above.
  auto error = Raised<GFatalExc>([] { GDBStmt stmt(true, GStr("elsewhere"), nullptr, 0); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetError()->GetCode(), "D015");
  EXPECT_EQ(Attr(error->GetError(), "context"), "elsewhere");
  EXPECT_EQ(StackSize(), 1u);
  thread_->EndTransaction();
}

TEST_F(SqliteStatementTransactionTest, TheDestructorEndsExactlyTheTransactionItOpened) {
  // Held by pointer so that the test can destroy it while later transactions lie above its own.
  auto stmt = std::make_unique<GDBStmt>(false, GStr(), nullptr, 0);
  stmt->ExecDirect("INSERT INTO orders VALUES (1)");
  DBLayerTransaction* later = thread_->BeginTransaction(nullptr, nullptr, nullptr);
  DBLayerTransaction* joined = thread_->BeginTransaction(*later);
  ASSERT_NE(joined, nullptr);
  stmt.reset();
  // The list runs from the top down. The statement's transaction lay at the bottom and was taken
  // out from under the other two, which can still be ended normally. Its insert was never
  // committed, so the count stays 0.
  EXPECT_EQ(thread_->GetTransactions(), (std::vector<DBLayerTransaction*>{joined, later}));
  EXPECT_TRUE(thread_->EndTransaction());
  EXPECT_TRUE(thread_->EndTransaction());
  EXPECT_EQ(Count(), "0");
}

TEST_F(SqliteStatementTransactionTest, StatementsTakeTheCurrentTransactionsQueryTimeout) {
  // Without a transaction the timeout is -1; with one it is the value set on the current
  // transaction.
  EXPECT_EQ(CurrentDBThread().GetTransactionQueryTimeout(), -1);
  DBLayerTransaction* begun = thread_->BeginTransaction(nullptr, nullptr, nullptr);
  static_cast<GDBTransaction*>(begun)->SetQueryTimeout(7);
  EXPECT_EQ(CurrentDBThread().GetTransactionQueryTimeout(), 7);
  thread_->EndTransaction();
}

TEST_F(SqliteStatementTransactionTest, AThreadTheEngineDoesNotRunHasNoTransactionToOpen) {
  std::string code;
  // An exception leaving a std::thread function would end the process, so the error is caught
  // inside and only its code is handed out. The join below comes before code is read, as the other
  // thread writes it.
  std::thread outside([&] {
    auto error = Raised<GFatalExc>([] { GDBStmt stmt(false, GStr(), nullptr, 0); });
    if (error) code = error->GetError()->GetCode().str();
  });
  outside.join();
  EXPECT_EQ(code, "D015");
}

}  // namespace
