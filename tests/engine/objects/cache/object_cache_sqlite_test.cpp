// The object cache behind a thread's transactions on a real SQLite file:
// the names dirtied in a transaction reach the cache in one call at the
// commit and expire their users; an altered table's shared version rises;
// a rollback changes nothing.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/db/layer/database_layer.h"
#include "engine/db/layer/gdbtransaction.h"
#include "engine/db/layer/layer_context.h"
#include "tests/engine/db/pool/pool_fixture.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/fakes/fake_database.h"
#include "tests/fakes/fake_thread_application.h"

namespace {

class ObjectCacheSqliteTest : public DbTest {
 protected:
  void SetUp() override {
    context_ = ConnectionContext(env_, SqliteConnectionString(dir_ / "shop.db"));
    GDBConn conn(context_.get());
    RunSQL(conn, "CREATE TABLE orders (id INTEGER)");
    conn.Transact(GDBConn::kCommit);
    layered_ = new LayerContext(context_);
    app_.cache = &cache_;
    page_ = dynamic_cast<CachedObject*>(cache_.GetObj("/orders.zml", &CachedObject::Create).get());
    page_->Uses("orders", nullptr, &CachedObject::Create);
  }

  // Runs `work` in a transaction of an engine thread, which ends it: a
  // commit, or a rollback when `fail` counts an error first.
  template <class Work>
  void InTransaction(Work work, bool fail = false) {
    GThread thread(app_);
    DBLayerTransaction* begun = thread.BeginTransaction(nullptr, nullptr, nullptr);
    ASSERT_NE(begun, nullptr);
    RunSQL(*static_cast<GDBTransaction*>(begun)->GetConnection(), "INSERT INTO orders VALUES (1)");
    work(thread);
    if (fail) thread.MarkTransactionFailed();
    EXPECT_TRUE(thread.EndTransaction());
  }
  size_t DirtyCalls() const {
    return std::count_if(tracer_.scopes.begin(), tracer_.scopes.end(),
                         [](const GStr& scope) { return scope.view().starts_with("GCache::SetDirty"); });
  }
  int VersionOf(const char* name) {
    const refptr<GCacheObj> found = cache_.GetObj(name, nullptr, nullptr, true);
    return found ? dynamic_cast<CachedObject*>(found.get())->GetSharedVersion() : -1;
  }

  TestOdbcDrivers drivers_;
  TempDir dir_;
  GDBEnv env_;
  refptr<GDBContext> context_;
  refptr<DBLayerContext> layered_;
  DatabaseLayer layer_{[this](const char*, const char*) { return layered_; }};
  ScopedDatabase use_layer_{layer_};
  TestCacheEnvironment environment_;
  ScopedCacheEnvironment use_environment_{environment_};
  EngineCache cache_;
  FakeThreadApplication app_;
  refptr<CachedObject> page_;
};

TEST_F(ObjectCacheSqliteTest, ACommitDirtiesItsNamesInOneCallAndRaisesTheAlteredTablesVersion) {
  InTransaction([&](GThread& thread) {
    thread.SetDirty("orders");
    thread.SetDirty("order_items");
    thread.AlterTable("orders");
    EXPECT_FALSE(page_->IsExpired()) << "nothing before the commit";
    EXPECT_EQ(VersionOf("orders"), 0);
  });
  EXPECT_TRUE(tracer_.scopes.end() !=
              std::find(tracer_.scopes.begin(), tracer_.scopes.end(), GStr("GCache::SetDirty([2 names])")))
      << TraceText();
  EXPECT_EQ(DirtyCalls(), 1u) << "one call for the commit";
  EXPECT_TRUE(page_->IsExpired()) << "the users of a written table expire";
  EXPECT_TRUE(cache_.GetObj("ORDER_ITEMS", nullptr, nullptr, true)->IsDirty()) << "a name nobody used yet is kept";
  EXPECT_EQ(VersionOf("orders"), 1);
}

TEST_F(ObjectCacheSqliteTest, ARollbackChangesNothing) {
  InTransaction(
      [&](GThread& thread) {
        thread.SetDirty("orders");
        thread.AlterTable("orders");
      },
      true);
  EXPECT_EQ(DirtyCalls(), 0u);
  EXPECT_FALSE(page_->IsExpired());
  EXPECT_EQ(VersionOf("orders"), 0) << "the object the page uses, untouched";
  GDBConn conn(context_.get());
  EXPECT_EQ(ScalarOf(conn, "SELECT count(*) FROM orders"), "0");
}

}  // namespace
