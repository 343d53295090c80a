// A restart of the engine (a newer process of its instance took over, the
// restart page, changed settings) drops the database environment with every
// context made on it: afterwards the application reaches its default
// database again, on connections of the new environment only.
//
// Restarted by its background thread, as every restart is, between two
// requests of one thread to a page that writes and reads in its
// transaction: the second request runs on a new connection and reads the
// data source the settings name now.
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/background/background_thread.h"
#include "engine/foundation/registry/gregkey.h"
#include "tests/engine/funcs/db/db_engine.h"

namespace {

// What restarts the engine: a restart asked for (the restart page) when
// `subkey` is null, else the value `name` of `subkey` (below the instance's
// key) set to `value` with "auto reload" on; and what the page reads after it.
struct RestartCause {
  const char* cause;
  const char* subkey;
  const char* name;
  const char* value;  // "<other>": the second database's data source
  const char* sum_after;
  const char* greeting_after;
};

void PrintTo(const RestartCause& cause, std::ostream* out) { *out << cause.cause; }

class DbEngineRestart : public DbEngine, public ::testing::WithParamInterface<RestartCause> {
 protected:
  void SetUp() override {
    UseSqlite();
    Sql("CREATE TABLE visits (n INTEGER)");
    Sql("INSERT INTO visits VALUES (1)");
    // A second database, which the settings may name instead.
    const std::string other = dir_ / "other.db";
    AddTestDataSource(other_source_, "Driver=SQLite3\nDatabase=" + other + "\n");
    refptr<GDBContext> other_owner = ConnectionContext(env_, SqliteConnectionString(other), "other");
    GDBConn conn(other_owner.get());
    RunSQL(conn, "CREATE TABLE visits (n INTEGER)");
    RunSQL(conn, "INSERT INTO visits VALUES (40)");
    conn.Transact(GDBConn::kCommit);
  }

  // The page: in its transaction, the connection's cache size as it finds
  // it (then set to 777, which only this connection keeps), an insert and
  // the sum of the table; then the instance's parameter "greeting".
  std::vector<std::string> Visit() {
    in_transaction_ = true;
    std::vector<std::string> results =
        Results({"db_execute(\"PRAGMA cache_size\")[0].cache_size", "db_execute(\"PRAGMA cache_size = 777\")",
                 "db_execute(\"INSERT INTO visits VALUES (2)\")", "db_execute(\"SELECT SUM(n) AS s FROM visits\")[0].s"});
    in_transaction_ = false;
    const refptr<GCParam> params = engine_->Global().GetParams();
    const refptr<ZenItem> greeting = params ? params->GetValue("greeting") : nullptr;
    results.push_back(greeting ? greeting->GetString() : "(none)");
    return results;
  }

  // Has the engine restarted for `cause` and waits until the background
  // thread that restarted it has ended, and the pass of its successor that
  // loads the tables is done.
  void RestartFor(const RestartCause& cause) {
    GGlobal& global = engine_->Global();
    auto* first = dynamic_cast<BackgroundThread*>(global.GetBackgroundThread(false));
    ASSERT_NE(first, nullptr);
    if (cause.subkey) {
      const std::string value = cause.value == std::string("<other>") ? other_source_ : cause.value;
      GRegKey key(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Tuvik Software\\Strovane\\" + instance_ + "\\" + cause.subkey).c_str(),
                  true);
      ASSERT_TRUE(key.SetString(cause.name, value.c_str()));
    } else {
      global.ScheduleRestart();
    }
    first->AwaitEnd();
    ASSERT_EQ(global.GetRestartCount(), 1);
    ASSERT_TRUE(global.IsInitialised()) << global.GetHaltText().str();
    ASSERT_NO_FATAL_FAILURE(AwaitBackgroundPass());
  }

  const std::string other_source_ = source_ + "_other";
};

TEST_P(DbEngineRestart, TheNextRequestRunsOnConnectionsOfTheRestartedEngine) {
  const RestartCause& c = GetParam();
  // One connection at most: the pool hands the same one out again until the
  // restart.
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance_;
  StartEngine("\"auto reload\"=dword:00000001\n" + key + "\\Param]\n\"greeting\"=\"hello\"\n" + key +
              "\\Database Contexts\\main]\n\"connections limit\"=dword:00000001\n");
  const std::vector<std::string> before = Visit();
  ASSERT_EQ(before.size(), 5u);
  EXPECT_NE(before[0], "777");
  EXPECT_EQ(before[3], "3");
  EXPECT_EQ(before[4], "hello");
  ASSERT_EQ(Result("db_execute(\"PRAGMA cache_size\")[0].cache_size"), "777") << "the pool's one connection";

  ASSERT_NO_FATAL_FAILURE(RestartFor(c));
  const std::vector<std::string> after = Visit();
  ASSERT_EQ(after.size(), 5u);
  EXPECT_NE(after[0], "777") << "a connection of the engine before the restart";
  EXPECT_EQ(after[3], c.sum_after);
  EXPECT_EQ(after[4], c.greeting_after);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, DbEngineRestart,
    ::testing::Values(RestartCause{"Asked", nullptr, nullptr, nullptr, "5", "hello"},
                      RestartCause{"Param", "Param", "greeting", "bye", "5", "bye"},
                      RestartCause{"Source", "Database Contexts\\main", "database source", "<other>", "42", "hello"}),
    [](const ::testing::TestParamInfo<RestartCause>& info) { return info.param.cause; });

}  // namespace
