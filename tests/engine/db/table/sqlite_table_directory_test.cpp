// The table directory of a context on a real SQLite file, with a scripted
// host in place of the engine: the background thread's loads run where the
// script says, waits return at once and are counted.
#include "tests/engine/db/table/table_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/db/table/table_directory.h"

namespace {

// Drives a table directory without an engine: the test plays the background thread by calling
// LoadPending itself, either directly or from the on_wait hook inside a wait. The host's public
// fields are both the script (background, active, run_time_ms, on_wait) and the record (waits,
// refreshes, kept) that the tests read back. Lookups without wait only enter a table, while
// lookups with wait go on until it is loaded, the request ends or the timeout is reached. All of
// this runs on one thread, so the order of loads and waits is fixed.
class ScriptedTableHost : public TableDirectoryHost {
 public:
  void WaitIdle(uint32_t, const std::function<void()>&) override {
    // Counted before the hook runs, so the first wait is number 1 and a hook can change the host's
    // state before the lookup looks again.
    ++waits;
    if (on_wait) on_wait(waits);
  }
  bool KeepBackgroundThread() override { return background; }
  void RequestTableRefresh() override { ++refreshes; }
  double GetBackgroundRunTime() override { return run_time_ms; }
  void KeepCachedName(const GStr& name) override { kept.push_back(name.str()); }
  bool IsRequestActive() override { return active; }

  int waits = 0;
  int refreshes = 0;
  bool background = true;
  bool active = true;
  double run_time_ms = 0;
  std::vector<std::string> kept;
  // Called with the number of the wait; the background thread's work.
  std::function<void(int)> on_wait;
};

class SqliteTableDirectoryTest : public TableTest {
 protected:
  void SetUp() override {
    UseContext(ConnectionContext(env_, SqliteConnectionString(dir_ / "dir.db"), "shop"));
    Run("CREATE TABLE orders (id INTEGER PRIMARY KEY AUTOINCREMENT, total DECIMAL(10,2))");  // sqlite_sequence too
    Run("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)");
    Run("CREATE VIEW big_orders AS SELECT id FROM orders WHERE total > 100");
    Run("INSERT INTO orders (total) VALUES (5)");
    directory_ = std::make_unique<TableDirectory>(*context_, host_);
  }

  refptr<GDBTable> Lookup(const char* name, bool wait) { return directory_->DBTable(name, wait, false); }

  // Declared before the directory, which is built on it, so that it is destroyed after it.
  ScriptedTableHost host_;
  std::unique_ptr<TableDirectory> directory_;
};

TEST_F(SqliteTableDirectoryTest, ListingEntersTheApplicationsTablesAndViewsOnlyAndAsksForTheirLoad) {
  directory_->ListTables();
  // Sorted because the test does not depend on the order in which the catalog returns the names.
  std::sort(host_.kept.begin(), host_.kept.end());
  EXPECT_EQ(host_.kept, (std::vector<std::string>{"big_orders", "items", "orders"})) << "no sqlite_sequence";
  EXPECT_EQ(directory_->GetCount(), 3);
  EXPECT_EQ(host_.refreshes, 1);
  EXPECT_FALSE(Lookup("orders", false)->IsInitialized(false)) << "listed, not loaded";
  EXPECT_EQ(context_->GetIdleConnections(), 1) << "the listing gave its connection back";

  directory_->ListTables();
  EXPECT_EQ(host_.kept.size(), 3u) << "a directory that is not empty is not listed again";
}

TEST_F(SqliteTableDirectoryTest, OtherCapitalsFindTheEntryThatKeepsTheFirstCallersSpelling) {
  refptr<GDBTable> first = Lookup("NewTable", false);
  EXPECT_EQ(first->GetName(), "NewTable");
  EXPECT_EQ(Lookup("NEWTABLE", false).get(), first.get());
  EXPECT_EQ(Lookup("newtable", false).get(), first.get());
  EXPECT_EQ(directory_->GetCount(), 1);
}

TEST_F(SqliteTableDirectoryTest, AMissingTableIsNullWithWaitAndAnEmptyObjectWithout) {
  // Stands in for the background thread: the load happens inside the first wait, so the lookup
  // finds the outcome right after it.
  host_.on_wait = [&](int) { directory_->LoadPending(); };
  EXPECT_EQ(Lookup("nothing_here", true), nullptr);
  EXPECT_EQ(host_.waits, 1) << "one wait, during which the background loaded it";
  // Without wait the caller gets an object in any case and has to ask HasColumns to learn whether
  // the table exists.
  refptr<GDBTable> empty = Lookup("nothing_here", false);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->HasColumns());

  refptr<GDBTable> orders = Lookup("orders", true);
  ASSERT_TRUE(orders);
  EXPECT_EQ(orders->GetColumnCount(), 2);
}

TEST_F(SqliteTableDirectoryTest, WithoutAnotherThreadToLoadItALookupLoadsTheTableItself) {
  // With no background thread a wait could never end in a load, so the lookup has to do the work
  // on its own thread.
  host_.background = false;
  refptr<GDBTable> orders = Lookup("orders", true);
  ASSERT_TRUE(orders);
  EXPECT_TRUE(orders->HasColumns());
  EXPECT_EQ(host_.waits, 0);
}

TEST_F(SqliteTableDirectoryTest, TheLoaderServesTheMostWantedTableFirstAndTheEarlierOfEquals) {
  Run("CREATE TABLE t0 (a INTEGER)");
  Run("CREATE TABLE t1 (a INTEGER)");
  Run("CREATE TABLE t2 (a INTEGER)");
  refptr<GDBTable> t0 = Lookup("t0", false), t1 = Lookup("t1", false), t2 = Lookup("t2", false);
  // Each IsInitialized(true) on an unloaded table adds one pending request. That puts t1 and t2
  // two requests ahead of t0 and level with each other, so the tie goes to t1, which was entered
  // first.
  for (int i = 0; i < 2; ++i) {
    t1->IsInitialized(true);
    t2->IsInitialized(true);
  }
  // Forgets the refreshes asked for during the preparation, so that the count below belongs to
  // LoadPending alone.
  host_.refreshes = 0;
  host_.run_time_ms = TableDirectory::kLoadRunMs + 1;  // one table, then the pass is over
  directory_->LoadPending();
  EXPECT_TRUE(t1->IsInitialized(false));
  EXPECT_FALSE(t2->IsInitialized(false));
  EXPECT_FALSE(t0->IsInitialized(false));
  EXPECT_EQ(host_.refreshes, 1) << "another pass asked for";

  // With the run time back at zero the pass is not cut short, and one call loads both tables that
  // are left.
  host_.run_time_ms = 0;
  directory_->LoadPending();
  EXPECT_TRUE(t0->IsInitialized(false));
  EXPECT_TRUE(t2->IsInitialized(false));
}

TEST_F(SqliteTableDirectoryTest, AfterAFlushANewObjectWhileAnOldHolderStillReadsItsColumns) {
  host_.background = false;
  refptr<GDBTable> old_orders = Lookup("orders", true);
  directory_->Flush();
  // Only orders had been looked up before, so a count of 3 (orders, items, big_orders) can only
  // come from a new listing.
  EXPECT_EQ(directory_->GetCount(), 3) << "listed again";
  refptr<GDBTable> new_orders = Lookup("orders", true);
  EXPECT_NE(new_orders.get(), old_orders.get());
  // The directory has let go of the old object, but the test's reference keeps it alive with its
  // columns intact. Code that holds a table across a flush relies on this.
  EXPECT_EQ(old_orders->GetColumnCount(), 2);
  EXPECT_NE(old_orders->FindColumn("total"), nullptr);
}

TEST_F(SqliteTableDirectoryTest, AWaitEndsWhenTheRequestGoesInactive) {
  // The request turns inactive during the third wait (3 < 3 is false). Nothing ever loads the
  // table here, so this is what ends the lookup.
  host_.on_wait = [&](int wait) { host_.active = wait < 3; };
  EXPECT_EQ(Lookup("orders", true), nullptr);
  EXPECT_EQ(host_.waits, 3);
}

TEST_F(SqliteTableDirectoryTest, AWaitEndsAfterTheQueryTimeoutAndLooksAgainEveryFortySteps) {
  refptr<GDBTable> before_flush = Lookup("orders", false);
  // The flush in wait 10 replaces the entry while the lookup is waiting, and no one loads the new
  // one, so the lookup runs into its timeout.
  host_.on_wait = [&](int wait) {
    if (wait == 10) directory_->Flush();
  };
  EXPECT_EQ(Lookup("orders", true), nullptr);
  // This is 20 waits per second of timeout; a timeout of 30 would give 600. The waits return at
  // once, so the test does not really take that long.
  EXPECT_EQ(host_.waits, context_->GetQueryTimeout() * 1000 / 50) << "waited the context's query timeout";

  // The hook receives the running count, so it has to start again for the wait numbers below to
  // belong to this lookup.
  host_.waits = 0;
  host_.on_wait = [&](int wait) {
    if (wait == TableDirectory::kStepsPerCheck + 1) directory_->LoadPending();
  };
  refptr<GDBTable> found = Lookup("orders", true);
  ASSERT_TRUE(found) << "the table the directory holds now was loaded, and the lookup followed it";
  EXPECT_NE(found.get(), before_flush.get());
  // The directory dropped this object at the flush, so no later pass loads it; a lookup that clung
  // to it would never succeed.
  EXPECT_FALSE(before_flush->IsInitialized(false));
}

TEST_F(SqliteTableDirectoryTest, TheTablePartOfTheContextsPageEscapesNames) {
  Run("CREATE TABLE \"a<b\" (id INTEGER)");
  host_.background = false;
  Lookup("a<b", true);
  // With details the page lists the tables themselves; without them, further down, it gives only
  // the entry count and a link.
  const std::string details = directory_->Display(true, GStr("/sysinfo/db"), GStr("shop")).str();
  EXPECT_NE(details.find("<tr><th colspan=\"4\">a&lt;b </th></tr>"), std::string::npos) << details;
  EXPECT_EQ(details.find("a<b"), std::string::npos) << details;
  // Two escapes meet in the link: the path is escaped as HTML (&lt;), while the context's name is
  // encoded for a URL, where a bare & would start another parameter. The name appears twice, as
  // the details value and as the anchor.
  const std::string link = directory_->Display(false, GStr("/sysinfo/<db>"), GStr("a&c")).str();
  EXPECT_EQ(link.rfind("Hash has 1 entries in ", 0), 0u) << link;
  EXPECT_NE(link.find("<a href=\"/sysinfo/&lt;db&gt;?details=a%26c#a%26c\">Show details</a><p>\n"), std::string::npos)
      << link;
}

// Shares the base fixture's file and host, but puts whole layer contexts on top instead of a
// single directory.
class SqliteTableDirectorySharedTest : public SqliteTableDirectoryTest {};

TEST_F(SqliteTableDirectorySharedTest, TwoContextsOnOneDatabaseListOnceAndShareTables) {
  const std::string database = SqliteConnectionString(dir_ / "dir.db");
  refptr<LayerContext> first = new LayerContext(ConnectionContext(env_, database, "first"), host_);
  refptr<LayerContext> second = new LayerContext(ConnectionContext(env_, database, "second"), host_);
  refptr<LayerContext> other =
      new LayerContext(ConnectionContext(env_, SqliteConnectionString(dir_ / "other.db"), "other"), host_);
  // The first context has none before it; the later two are given the first as a possible donor of
  // its tables.
  first->Init(nullptr);
  second->Init(first.get());
  other->Init(first.get());
  first->InitAllTables(false);
  second->InitAllTables(false);
  // All three contexts report to the same host, so a second listing of dir.db would have raised
  // this to 6.
  EXPECT_EQ(host_.kept.size(), 3u) << "listed once";
  EXPECT_EQ(second->Get().GetSchemaDonor(), &first->Get());
  EXPECT_EQ(&second->Tables(), &first->Tables());
  EXPECT_NE(&other->Tables(), &first->Tables()) << "another database does not share";
}

}  // namespace
