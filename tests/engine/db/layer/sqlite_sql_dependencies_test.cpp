// Statements on an engine thread over a real SQLite file tell the object
// cache what they wrote only when their transaction commits (and only when
// rows changed), have the metadata of a table they created or dropped
// re-read at that commit, and a request boundary rolls back every level of
// a stack a request left open.
#include "tests/engine/db/layer/layer_thread_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_object_cache.h"

namespace {

using Names = std::vector<std::string>;

class SqliteSqlDependencies : public LayerThreadTest {
 protected:
  void SetUp() override {
    // The thread's transactions report to this fake, where the tests read which tables were
    // declared dirty.
    thread_app_.cache = &cache_;
    UseContext(ConnectionContext(env_, SqliteConnectionString(dir_ / "deps.db"), "test"));
    Run("CREATE TABLE stock (id INTEGER, qty INTEGER)");
    // Two rows have qty 5 and none has id 99; the tests use the former to change rows and the
    // latter to change none.
    Run("INSERT INTO stock VALUES (1, 5), (2, 5), (3, 0)");
  }
  // Runs `sql` in the thread's current transaction and hands on its rows.
  void Exec(const char* sql) {
    // The first argument lets the statement join the transaction the test began, so nothing is
    // committed here. The row count goes to HandleDependencies, which notes no table as written
    // when an update reports 0.
    GDBStmt stmt(true, GStr(), nullptr, 0);
    stmt.ExecDirect(GStr(sql));
    stmt.HandleDependencies(static_cast<int32_t>(stmt.RowCount()));
  }
  // A lookup leaves its answer behind for later ones, even when it found no table, so calling this
  // changes what the next call can see.
  bool TableHasColumns(const char* table) { return layered_->DBTable(table, true, false) != nullptr; }

  FakeCache cache_;
};

TEST_F(SqliteSqlDependencies, AnUpdateOfNoRowsDirtiesNothing) {
  thread_->BeginTransaction(nullptr, nullptr, nullptr);
  Exec("UPDATE stock SET qty = 1 WHERE id = 99");
  EXPECT_TRUE(thread_->EndTransaction());
  EXPECT_TRUE(cache_.dirtied.empty());
}

TEST_F(SqliteSqlDependencies, WrittenTablesAreDirtiedAtTheOuterCommitOnly) {
  DBLayerTransaction* outer = thread_->BeginTransaction(nullptr, nullptr, nullptr);
  // A second level on the same stack. Commit and the first EndTransaction concern this level only;
  // the second EndTransaction commits the outer one and reports the table, once for the two rows
  // changed.
  thread_->BeginTransaction(*outer);
  Exec("UPDATE stock SET qty = 9 WHERE qty = 5");
  EXPECT_TRUE(thread_->Commit()) << "a nested commit";
  EXPECT_TRUE(thread_->EndTransaction());
  EXPECT_TRUE(cache_.dirtied.empty()) << "nothing before the outermost transaction commits";
  EXPECT_TRUE(thread_->EndTransaction());
  EXPECT_EQ(cache_.dirtied, Names{"stock"});
}

TEST_F(SqliteSqlDependencies, ARollbackDropsTheDirtyNames) {
  thread_->BeginTransaction(nullptr, nullptr, nullptr);
  Exec("DELETE FROM stock WHERE qty = 5");
  // Undoes the work but leaves the transaction on the stack, so the next statement still runs in
  // it and EndTransaction still succeeds. Had the name from the DELETE been kept, that end would
  // report it.
  EXPECT_TRUE(thread_->Rollback());
  Exec("UPDATE stock SET qty = 2 WHERE id = 99");
  EXPECT_TRUE(thread_->EndTransaction());
  EXPECT_TRUE(cache_.dirtied.empty());
  GDBConn conn(context_.get());
  EXPECT_EQ(ScalarOf(conn, "SELECT count(*) FROM stock"), "3");
}

TEST_F(SqliteSqlDependencies, CreateAndDropTableReReadTheTableAtCommit) {
  // This first lookup matters: it stores the answer "no such table", which the transaction's end
  // must then replace. Without it the later checks would not prove a re-read.
  EXPECT_FALSE(TableHasColumns("extra")) << "looked up (and kept) before it exists";
  thread_->BeginTransaction(nullptr, nullptr, nullptr);
  Exec("CREATE TABLE extra (id INTEGER, label TEXT)");
  // The table already exists inside the transaction, but the stored answer is used until the
  // commit.
  EXPECT_FALSE(TableHasColumns("extra")) << "re-read only at the commit";
  EXPECT_TRUE(thread_->EndTransaction());
  EXPECT_TRUE(TableHasColumns("extra"));

  thread_->BeginTransaction(nullptr, nullptr, nullptr);
  // The same the other way round: the columns known from the last lookup have to be gone after the
  // commit.
  Exec("DROP TABLE extra");
  EXPECT_TRUE(thread_->EndTransaction());
  EXPECT_FALSE(TableHasColumns("extra"));
}

// Uses RunRequest to show what the end of a request does with transactions its body did not end.
class SqliteRequestBoundary : public LayerThreadTest {
 protected:
  void SetUp() override {
    UseContext(ConnectionContext(env_, SqliteConnectionString(dir_ / "boundary.db"), "test"));
    Run("CREATE TABLE orders (id INTEGER)");
  }
  std::string Count() {
    GDBConn conn(context_.get());
    return ScalarOf(conn, "SELECT count(*) FROM orders");
  }
};

TEST_F(SqliteRequestBoundary, AStackLeftThreeDeepIsRolledBackAndTheNextRequestBeginsAfresh) {
  // The body returns with three levels open and its insert uncommitted. By the time RunRequest is
  // back the stack is empty, the row is gone and the rollback has been noted in the error log.
  RunRequest([&] {
    DBLayerTransaction* outer = thread_->BeginTransaction(nullptr, nullptr, nullptr);
    DBLayerTransaction* middle = thread_->BeginTransaction(*outer);
    thread_->BeginTransaction(*middle);
    GDBStmt stmt(true, GStr(), nullptr, 0);
    stmt.ExecDirect("INSERT INTO orders VALUES (1)");
  });
  EXPECT_TRUE(thread_->GetTransactions().empty());
  EXPECT_EQ(Count(), "0");
  EXPECT_NE(ErrorLog().find("Active transaction found -- ROLLBACK"), std::string::npos) << ErrorLog();

  RunRequest([&] {
    EXPECT_TRUE(thread_->GetTransactions().empty());
    // Starts without errors counted in the stack that was rolled back, so its end is a real commit
    // and the row with id 2 is the only one.
    DBLayerTransaction* fresh = thread_->BeginTransaction(nullptr, nullptr, nullptr);
    EXPECT_EQ(fresh->GetErrorCount(), 0);
    GDBStmt stmt(true, GStr(), nullptr, 0);
    stmt.ExecDirect("INSERT INTO orders VALUES (2)");
    EXPECT_TRUE(thread_->EndTransaction());
  });
  EXPECT_EQ(Count(), "1");
  EXPECT_EQ(context_->GetActiveConnections(), 0) << "no connection leaks into the next request";
}

}  // namespace
