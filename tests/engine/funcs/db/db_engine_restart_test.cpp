// A restart of the engine (a newer process of its instance took over, the
// restart page, changed settings) drops the database environment with every
// context made on it: afterwards the application reaches its default
// database again, on connections of the new environment only.
#include "tests/engine/funcs/db/db_engine.h"

namespace {

class DbEngineRestart : public DbEngine {
 protected:
  void SetUp() override {
    UseSqlite();
    MakeTables("DOUBLE", "INTEGER PRIMARY KEY");
    StartEngine();
  }
};

TEST_F(DbEngineRestart, TheDefaultDatabaseIsReachedOnNewConnectionsAfterARestart) {
  // A temporary table lives as long as the connection that made it, which
  // goes back to the default context's pool after the request.
  EXPECT_EQ(Result("db_execute(\"CREATE TEMP TABLE before_restart (x INT)\", {\"commit\" => true})"), "0");
  EXPECT_EQ(Result("db_execute(\"SELECT count(*) AS n FROM before_restart\")"), "[record=[n=0]]");

  GGlobal& global = engine_->Global();
  ASSERT_TRUE(global.Restart());
  ASSERT_TRUE(global.Init()) << global.GetHaltText().str();

  EXPECT_EQ(Result("db_execute(\"SELECT name FROM people WHERE id = 1\")"), "[record=[name=Ann]]");
  EXPECT_EQ(Result("db_execute(\"SELECT count(*) AS n FROM before_restart\")"), "!D019")
      << "a connection of the engine before the restart served after it";
}

}  // namespace
