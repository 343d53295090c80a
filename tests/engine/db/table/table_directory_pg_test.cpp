// The table directory's listing against a real PostgreSQL server: the
// application's tables and views in their schemas, none of the server's
// catalog.
#include "tests/engine/db/table/table_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/db/table/table_directory.h"
#include "tests/fakes/pg_cluster.h"

namespace {

// Lists a whole PostgreSQL database into a table directory and checks which names arrive at the
// host. The host is a plain recorder without a background thread, so ListTables does its work on
// the test's thread and kept can be read right after it. The objects live in a schema named after
// the process, created in SetUp and dropped in TearDown.
constexpr char kDriverOptions[] = "BoolsAsChar=0;Protocol=7.4-2;";

class ListingHost : public TableDirectoryHost {
 public:
  void WaitIdle(uint32_t, const std::function<void()>&) override {}
  bool KeepBackgroundThread() override { return false; }
  void RequestTableRefresh() override {}
  double GetBackgroundRunTime() override { return 0; }
  void KeepCachedName(const GStr& name) override { kept.push_back(name.str()); }
  bool IsRequestActive() override { return true; }

  std::vector<std::string> kept;
};

class PostgresTableDirectoryTest : public TableTest {
 protected:
  void SetUp() override {
    const int port = PgClusterPort();
    ASSERT_NE(port, 0) << PgClusterProblem();
    schema_ = "listing_" + std::to_string(getpid());
    UseContext(ConnectionContext(env_, PgConnectionString(port, kDriverOptions), "listing"));
    // The table and the view carry the schema's name as a suffix too. The recorded names have no
    // schema in front, so this tells them from those of test programs running on the same server.
    Run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_ + "; CREATE TABLE " + schema_ +
        ".orders_" + schema_ + " (id INTEGER PRIMARY KEY); CREATE VIEW " + schema_ + ".recent_" + schema_ +
        " AS SELECT id FROM " + schema_ + ".orders_" + schema_);
  }
  void TearDown() override {
    // The context is null when SetUp stopped for want of a server; then there is nothing to drop.
    if (context_) Run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
  }

  std::string schema_;
};

TEST_F(PostgresTableDirectoryTest, TheListingHoldsTheApplicationsTablesAndViewsButNotTheCatalog) {
  context_->ReadDBMSInfo();
  ListingHost host;
  TableDirectory directory(*context_, host);
  directory.ListTables();
  auto listed = [&](const std::string& name) {
    return std::find(host.kept.begin(), host.kept.end(), name) != host.kept.end();
  };
  EXPECT_TRUE(listed("orders_" + schema_));
  EXPECT_TRUE(listed("recent_" + schema_));
  EXPECT_FALSE(listed("tables")) << "information_schema.tables";
  EXPECT_FALSE(listed("pg_class"));
  // The recorded names lack their schema, so the trace is searched as well: it would show any
  // entry from the two system schemas, not just the two names tested above.
  EXPECT_EQ(TraceText().find("Found table: information_schema."), std::string::npos);
  EXPECT_EQ(TraceText().find("Found table: pg_catalog."), std::string::npos);
}

}  // namespace
