// What a SQL text reads, writes and alters as the thread's dependency
// tracking sees it: schema prefixes, brackets and quotes dropped, temporary
// tables and variables left out, comments cut, repeats dropped; and what the
// tracking does with it: dependencies only for a cacheable generator, dirty
// names only for rows changed, altered tables to the transaction.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/core/thread/sql_analysis.h"
#include "engine/values/model/zen_list.h"
#include "tests/engine/core/thread/thread_test_fixture.h"
#include "tests/fakes/fake_database.h"
#include "tests/fakes/fake_object_cache.h"

namespace {

using Names = std::vector<std::string>;

// Turns the names into plain strings so that whole lists compare, order and repeats included, and
// print readably on failure.
Names Strings(const std::vector<GStr>& names) {
  Names strings;
  for (const GStr& name : names) strings.push_back(name.str());
  return strings;
}

// One statement with the names expected from it, in the order they occur. The statement is a bare
// pointer, so its text has to outlive the test run; literals and the namespace-level constant
// below do.
struct AnalysisCase {
  const char* sql;
  Names reads;
  Names writes;
  Names alters;
};

// Names a case by its statement, on one line, in the test listing.
void PrintTo(const AnalysisCase& c, std::ostream* os) {
  // Line breaks become blanks and double quotes become single ones, so a statement of several
  // lines still makes one unbroken listing entry.
  for (const char* at = c.sql; *at != '\0'; ++at) *os << (*at == '\n' ? ' ' : *at == '"' ? '\'' : *at);
}

class SqlDependenciesAnalysis : public ::testing::TestWithParam<AnalysisCase> {};

TEST_P(SqlDependenciesAnalysis, FindsTheTablesByTheirLastNameComponent) {
  const AnalysisCase& c = GetParam();
  // Analysis needs no thread, database or cache, so these cases run without the thread fixture.
  const SqlTables tables = SqlAnalysis().Analyze(GStr(c.sql));
  EXPECT_EQ(Strings(tables.reads), c.reads) << c.sql;
  EXPECT_EQ(Strings(tables.writes), c.writes) << c.sql;
  EXPECT_EQ(Strings(tables.alters), c.alters) << c.sql;
}

// A long run of blanks after a keyword (here inside a literal) costs no
// split-by-split backtracking: the search reaches the table written after it.
const std::string kBlankRun = "UPDATE log SET note = 'UPDATE" + std::string(3000, ' ') + "!' ; UPDATE t SET a = 1";

// A few rows fix less obvious rules. Only a repeat right after the same name is dropped: FROM a,
// JOIN a, JOIN b, JOIN a gives a, b, a. DELETE FROM x counts as a read and as a write, since FROM
// alone makes a read. The cut at "--" does not look at quotes, so 'a -- b' FROM t yields no table.
// A name starting with # or @ is skipped, as is the TOP (10) between UPDATE and its table.
INSTANTIATE_TEST_SUITE_P(
    Statements, SqlDependenciesAnalysis,
    ::testing::Values(
        AnalysisCase{"SELECT * FROM dbo.[Orders] o JOIN [Items] i ON i.order_id = o.id", {"Orders", "Items"}, {}, {}},
        AnalysisCase{"UPDATE TOP (10) stock SET qty = 0", {}, {"stock"}, {}},
        AnalysisCase{"INSERT INTO #tmp SELECT id FROM orders", {"orders"}, {}, {}},
        AnalysisCase{"DROP TABLE x", {}, {}, {"x"}},
        AnalysisCase{"DELETE FROM x WHERE id = 1", {"x"}, {"x"}, {}},
        AnalysisCase{"SELECT a FROM t -- FROM other_table", {"t"}, {}, {}},
        AnalysisCase{"select a from t -- x\njoin \"public\".\"u\" on 1=1\n-- join v", {"t", "u"}, {}, {}},
        AnalysisCase{"SELECT * FROM a JOIN a ON 1=1 JOIN b ON 1=1 JOIN a ON 1=1", {"a", "b", "a"}, {}, {}},
        AnalysisCase{"SELECT * FROM #work JOIN @list ON 1=1", {}, {}, {}},
        AnalysisCase{"insert into shop.dbo.orders_2024 (id) values (1)", {}, {"orders_2024"}, {}},
        AnalysisCase{"CREATE TABLE [new-table] (id INT); ALTER TABLE old ADD x INT", {}, {}, {"new-table", "old"}},
        AnalysisCase{"SELECT 'a -- b' FROM t", {}, {}, {}},
        AnalysisCase{"SELECT 1", {}, {}, {}},
        AnalysisCase{kBlankRun.c_str(), {}, {"log", "t"}, {}}));

// The statement writes s and reads t in its subquery, so reads and writes hold one name each and
// alters none.
TEST(SqlDependenciesList, HoldsReadsWritesAndAltersInOrderWithNamesUnderTheirOwnNames) {
  const refptr<ZenItem> list = SqlAnalysis::ToList(SqlAnalysis().Analyze(GStr("UPDATE s SET a = (SELECT b FROM t)")));
  ZenList* members = list->GetList();
  ASSERT_NE(members, nullptr);
  ASSERT_EQ(members->GetCount(), 3);
  // Callers may rely on the position as well as the name: reads is item 0, writes item 1 and
  // alters item 2.
  const char* expected[] = {"reads", "writes", "alters"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(members->GetItem(i)->GetName().str(), expected[i]);
  ZenList* reads = members->GetItem(0)->GetList();
  ASSERT_NE(reads, nullptr);
  ASSERT_EQ(reads->GetCount(), 1);
  EXPECT_EQ(reads->GetItem(0)->GetName().str(), "t");
  EXPECT_STREQ(reads->GetItem(0)->GetString(), "t");
  // A group without tables is still there as an empty list, so indexes do not shift and GetList
  // can be used on it without a null check.
  EXPECT_EQ(members->GetItem(2)->GetList()->GetCount(), 0);
}

// The tracking on a thread over the fake database seam, which journals
// what reaches the transactions.
class SqlDependenciesTracking : public ThreadTest {
 protected:
  // The body runs after all members are built, so the application gets the address of a finished
  // cache. Each test's thread is a local and is gone before the cache is.
  SqlDependenciesTracking() {
    database_.Configure("main");
    app_.cache = &cache_;
  }
  FakeDatabase database_;
  ScopedDatabase use_database_{database_};
  FakeCache cache_;
  FakeObjectCache objects_;
  ScopedObjectCache use_objects_{objects_};
};

TEST_F(SqlDependenciesTracking, WritesAreDirtiedOnlyWithRowsChangedAndInTheTransactionWhenOneIsOpen) {
  auto thread = NewThread();
  // A row count of 0 means the update changed nothing, so cached pages that use the table are
  // still right and nothing is dirtied.
  thread->HandleSQLDependencies(GStr("UPDATE stock SET qty = 0"), 0);
  EXPECT_TRUE(cache_.dirtied.empty()) << "no rows changed";
  thread->HandleSQLDependencies(GStr("UPDATE stock SET qty = 0"), 2);
  EXPECT_EQ(cache_.dirtied, Names{"stock"}) << "at once without a transaction";
  thread->BeginTransaction("main", nullptr, nullptr);
  // Within a transaction the name goes to the transaction and not to the cache: the journal gets
  // "dirty main items" while the cache keeps only "stock".
  thread->HandleSQLDependencies(GStr("DELETE FROM items"), 1);
  // The row count guards writes only. A CREATE TABLE reports 0 rows and must still reach the
  // transaction as an altered table.
  thread->HandleSQLDependencies(GStr("CREATE TABLE extra (id INT)"), 0);
  EXPECT_EQ(cache_.dirtied, Names{"stock"});
  EXPECT_EQ(database_.journal, (Names{"begin main", "dirty main items", "altered main extra"}));
}

TEST_F(SqlDependenciesTracking, ReadsBecomeDependenciesOnlyOfACacheableGenerator) {
  auto thread = NewThread();
  // No generator is set yet, so there is nothing to attach a dependency to; the call must simply
  // pass.
  thread->HandleSQLDependencies(GStr("SELECT * FROM orders"), 0);
  FakeCacheObj page("/list.zml");
  page.load_state = GCacheObj::kNotCacheable;
  thread->SetGenerator(&page);
  thread->HandleSQLDependencies(GStr("SELECT * FROM orders"), 0);
  EXPECT_TRUE(page.uses.empty()) << "nothing before a generator, nothing for one that is not cacheable";
  page.load_state = GCacheObj::kCacheable;
  // The same thread and page now record both tables, so it is the load state at the time of the
  // call that decides, not the one at SetGenerator.
  thread->HandleSQLDependencies(GStr("SELECT * FROM orders JOIN items ON 1=1"), 0);
  EXPECT_EQ(page.uses, (Names{"orders", "items"}));
  EXPECT_TRUE(cache_.Find("orders")) << "a plain object stands for the table";
  // The page is declared after the thread and so is destroyed before it. Clearing the generator
  // keeps the thread from holding a pointer to an object that is gone.
  thread->SetGenerator(nullptr);
}

TEST_F(SqlDependenciesTracking, TheAnalysisOfAThreadIsTheListForm) {
  auto thread = NewThread();
  // The path checked below is item 1, the writes, and then its first name. FROM also puts x among
  // the reads, so item 0 would not prove that the write was found.
  const refptr<ZenItem> list = thread->AnalyzeSQLStatement(GStr("DELETE FROM x"));
  ASSERT_NE(list->GetList(), nullptr);
  EXPECT_EQ(list->GetList()->GetItem(1)->GetList()->GetItem(0)->GetName().str(), "x");
}

// A request that leaves its transactions open: every level is rolled back
// at the boundary, and the next request starts afresh.
class RequestBoundary : public ThreadTest {
 protected:
  // The context has to be configured before a request's main begins a transaction by that name.
  RequestBoundary() { database_.Configure("main"); }
  FakeDatabase database_;
  ScopedDatabase use_database_{database_};
};

TEST_F(RequestBoundary, AStackLeftThreeDeepIsRolledBackWholeAndLogged) {
  refptr<FakeThreadRequest> request = new FakeThreadRequest("/a.zml");
  app_.next_request = request;
  auto thread = NewThread();
  // The request's main returns success with three transactions open, so the rollback comes from
  // the boundary and not from error handling.
  request->main = [&] {
    DBLayerTransaction* outer = thread->BeginTransaction("main", nullptr, nullptr);
    DBLayerTransaction* middle = thread->BeginTransaction(*outer);
    thread->BeginTransaction(*middle);
    // Dirty names go to the innermost level, hence "dirty nested nested main orders". That level
    // is rolled back, and the journal shows no later step for the name.
    thread->SetDirty("orders");
    return HSE_STATUS_SUCCESS;
  };
  EXTENSION_CONTROL_BLOCK ecb{};
  thread->RunRequest(&ecb);
  // RunRequest has already cleaned up when it returns. The levels went from the inside out, each
  // deleted before the next was rolled back.
  EXPECT_EQ(thread->GetTransaction(), nullptr);
  EXPECT_EQ(database_.journal,
            (Names{"begin main", "join main", "join nested main", "dirty nested nested main orders",
                   "rollback nested nested main", "delete nested nested main", "rollback nested main",
                   "delete nested main", "rollback main", "delete main"}));
  // The thread id is part of the message, so the expected text is built with this thread's id and
  // searched for within the log.
  EXPECT_NE(ErrorLog().find(GStr::Format("GThread::SetReq: Active transaction found -- ROLLBACK (threadid = %lX)",
                                         thread->GetThreadId())
                                .str()),
            std::string::npos)
      << ErrorLog();

  // Emptied so that the second run is judged by its own entries alone.
  database_.journal.clear();
  request->main = [&] {
    EXPECT_EQ(thread->GetTransaction(), nullptr);
    DBLayerTransaction* fresh = thread->BeginTransaction("main", nullptr, nullptr);
    // A count of 0 shows that the new transaction carries nothing over from the stack that was
    // rolled back.
    EXPECT_EQ(fresh->GetErrorCount(), 0);
    thread->EndTransaction();
    return HSE_STATUS_SUCCESS;
  };
  thread->RunRequest(&ecb);
  // "begin main" and not a join is the proof that the second request found no level left to nest
  // in.
  EXPECT_EQ(database_.journal, (Names{"begin main", "end main", "delete main"}));
}

}  // namespace
