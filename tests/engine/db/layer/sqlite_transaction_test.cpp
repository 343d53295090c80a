// Transactions on a real SQLite file: dirty names reach the object cache
// once, at the outermost commit, never after a rollback; counted errors make
// the end a rollback; the connection goes back to the pool; a thread's
// transaction through the layer traces its connection string masked.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/db/layer/database_layer.h"
#include "engine/db/layer/gdbtransaction.h"
#include "engine/db/layer/layer_context.h"
#include "tests/engine/db/pool/pool_fixture.h"
#include "tests/fakes/fake_database.h"
#include "tests/fakes/fake_object_cache.h"
#include "tests/fakes/fake_thread_application.h"

namespace {

// Builds GDBTransaction objects directly on a context and a fake cache; only the last test goes
// through an engine thread and the layer.
class SqliteTransactionTest : public DbTest {
 protected:
  void SetUp() override {
    context_ = ConnectionContext(env_, SqliteConnectionString(dir_ / "tr.db"));
    GDBConn conn(context_.get());
    RunSQL(conn, "CREATE TABLE orders (id INTEGER)");
    // Committed so that the table outlasts this connection, which ends with the method.
    conn.Transact(GDBConn::kCommit);
  }
  std::string Count() {
    GDBConn conn(context_.get());
    return ScalarOf(conn, "SELECT count(*) FROM orders");
  }

  TestOdbcDrivers drivers_;
  // Members are destroyed in reverse order, so the context and the environment are gone before the
  // directory that holds their database file.
  TempDir dir_;
  GDBEnv env_;
  refptr<GDBContext> context_;
  FakeCache cache_;
};

TEST_F(SqliteTransactionTest, NestedDirtyNamesReachTheCacheOnceAtTheOuterCommit) {
  {
    GDBTransaction outer(nullptr, *context_, nullptr, &cache_);
    {
      // Built on outer and without a cache of its own. The row is inserted through the inner
      // connection, yet it is the end of outer that makes it permanent.
      GDBTransaction inner(nullptr, outer);
      RunSQL(*inner.GetConnection(), "INSERT INTO orders VALUES (1)");
      inner.AddDirty("orders");
      // Added twice on purpose: the name must reach the cache only once.
      inner.AddDirty("orders");
      inner.AddAlteredTable("orders");
      inner.EndTransaction();
      EXPECT_TRUE(cache_.dirtied.empty()) << "a nested end commits nothing";
    }
    outer.AddDirty("items");
    outer.EndTransaction();
    // The list is emptied by the commit, so a later end would not raise the version again.
    EXPECT_TRUE(outer.GetAlteredTables().empty());
  }
  // The names of both levels arrive as one sorted list: "items" comes first although it was added
  // last.
  EXPECT_EQ(cache_.dirtied_lists, (std::vector<std::vector<std::string>>{{"items", "orders"}})) << "in one call";
  EXPECT_EQ(cache_.raised_versions, std::vector<std::string>{"orders"}) << "the altered table's version";
  EXPECT_EQ(Count(), "1");
  EXPECT_EQ(context_->GetIdleConnections(), 1) << "the connection went back to the pool";
}

TEST_F(SqliteTransactionTest, CountedErrorsRollBackAndDropTheDirtyNames) {
  {
    GDBTransaction outer(nullptr, *context_, nullptr, &cache_);
    GDBTransaction inner(nullptr, outer);
    RunSQL(*outer.GetConnection(), "INSERT INTO orders VALUES (1)");
    inner.AddDirty("orders");
    // Errors counted on the nested transaction show on outer, where they make the end a rollback.
    // That end also sets the count back to 0.
    inner.AddError();
    inner.AddError();
    EXPECT_EQ(outer.GetErrorCount(), 2);
    outer.EndTransaction();
    EXPECT_EQ(outer.GetErrorCount(), 0);
  }
  EXPECT_TRUE(cache_.dirtied.empty());
  EXPECT_EQ(Count(), "0");
}

TEST_F(SqliteTransactionTest, WorkLeftOpenIsRolledBackWhenTheTransactionGoes) {
  {
    // There is no EndTransaction here, so the destructor has to do the rollback, and the dirty
    // name goes with it.
    GDBTransaction outer(nullptr, *context_, nullptr, &cache_);
    RunSQL(*outer.GetConnection(), "INSERT INTO orders VALUES (1)");
    outer.AddDirty("orders");
  }
  EXPECT_TRUE(cache_.dirtied.empty());
  EXPECT_EQ(Count(), "0");
}

TEST_F(SqliteTransactionTest, AThreadsTransactionTracesItsConnectionStringMasked) {
  // The password is appended only to have something to mask. The layer's function below ignores
  // its arguments and returns the ready context, so no connection is opened with this string.
  const std::string with_password = SqliteConnectionString(dir_ / "tr.db") + ";PWD=s3cret;";
  refptr<DBLayerContext> layered = new LayerContext(context_);
  DatabaseLayer layer([&](const char*, const char*) { return layered; });
  ScopedDatabase use_layer(layer);
  FakeThreadApplication app;
  app.cache = &cache_;
  {
    // The thread lives in an inner block, so it is gone before the checks and before use_layer
    // takes the layer away.
    GThread thread(app);
    DBLayerTransaction* begun = thread.BeginTransaction(nullptr, with_password.c_str(), nullptr);
    ASSERT_NE(begun, nullptr);
    RunSQL(*static_cast<GDBTransaction*>(begun)->GetConnection(), "INSERT INTO orders VALUES (1)");
    thread.SetDirty("orders");
    EXPECT_TRUE(thread.EndTransaction());
  }
  EXPECT_EQ(cache_.dirtied, std::vector<std::string>{"orders"});
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("Using connection string '"), std::string::npos) << trace;
  // The password must not occur anywhere in the trace, not just in the line about the connection
  // string.
  EXPECT_EQ(trace.find("s3cret"), std::string::npos) << trace;
}

}  // namespace
