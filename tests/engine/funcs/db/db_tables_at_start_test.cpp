// The engine's start lists the tables of its default database; its
// background thread then loads every one of them, without a request asking.
#include "tests/engine/funcs/db/db_engine.h"

namespace {

class DbTablesAtStart : public DbEngine {};

TEST_F(DbTablesAtStart, TheBackgroundThreadLoadsEveryListedTable) {
  UseSqlite();
  const char* const tables[] = {"orders", "customers", "order_lines"};
  for (const char* table : tables) Sql(std::string("CREATE TABLE ") + table + " (id INTEGER)");
  StartEngine();  // and a pass of the background thread begun after the start

  const refptr<DBLayerContext> context = engine_->Global().GetDBContext(nullptr, nullptr, false);
  ASSERT_TRUE(context);
  for (const char* table : tables) {
    SCOPED_TRACE(table);
    const refptr<DBLayerTable> found = context->DBTable(table, false, false);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->IsInitialized(false));
  }
}

}  // namespace
