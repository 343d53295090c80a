// Table metadata on a real SQLite file: columns, keys, foreign-key text,
// defaults, the version column, the exact-name filter, the key counter and
// its limits, the display and the self-check.
#include "tests/engine/db/table/table_fixture.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/db/table/table_directory.h"

namespace {

// Checks table metadata against a real SQLite file that is filled anew for each test. Most tests
// build a table object directly with Loaded, which runs Init, and then compare its columns through
// Shape; one goes through the context's directory instead to see caching and rereading. Changes
// made with Run reach the database but not an object that is already loaded, and several tests
// rely on that gap. Failures are caught as exceptions and recognised by their code and attributes.
class SqliteTableTest : public TableTest {
 protected:
  void SetUp() override {
    UseContext(ConnectionContext(env_, SqliteConnectionString(dir_ / "meta.db"), "meta"));
    Run("CREATE TABLE parent (id INTEGER PRIMARY KEY AUTOINCREMENT)");
    Run("CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent (id) ON UPDATE RESTRICT "
        "ON DELETE CASCADE, made TEXT NOT NULL DEFAULT (datetime('now')), note TEXT DEFAULT NULL, _VER INTEGER)");
    Run("CREATE TABLE a_b (x INTEGER)");
    Run("CREATE TABLE axb (y INTEGER, z INTEGER)");
    Run("CREATE TABLE tiny (id TINYINT PRIMARY KEY)");
    Run("CREATE TABLE pair (a INTEGER NOT NULL, b INTEGER NOT NULL, PRIMARY KEY (a, b))");
  }
};

TEST_F(SqliteTableTest, ColumnsKeysDefaultsAndTheVersionColumn) {
  // Asked for in capitals on purpose: the lookup ignores case, and the object then takes over the
  // name as the catalog has it.
  refptr<GDBTable> child = Loaded("CHILD");
  EXPECT_EQ(child->GetName(), "child") << "the catalog's spelling";
  EXPECT_TRUE(child->HasColumns());
  EXPECT_EQ(child->GetPrimaryKeyCount(), 1);
  EXPECT_EQ(child->GetVersionColumn(), "_VER");
  // The id is an INTEGER PRIMARY KEY without AUTOINCREMENT, so it has no I, unlike parent's key
  // below.
  EXPECT_EQ(Shape(*child), "id 4 PN, parent_id 4 FN, made -1 N, note -1 N, _VER 4 N");
  EXPECT_EQ(Shape(*Loaded("parent")), "id 4 PIN") << "SQLite reports only AUTOINCREMENT keys as such";

  const GDBColumn* parent_id = child->FindColumn("PARENT_ID");
  ASSERT_NE(parent_id, nullptr);
  EXPECT_EQ(parent_id->reference, "REFERENCES parent ( id ) ON DELETE CASCADE");
  EXPECT_EQ(parent_id->quoted_name, "\"parent_id\"");
  const GDBColumn* made = child->FindColumn("made");
  EXPECT_EQ(made->default_value, "datetime('now')") << "a function default makes a NOT NULL column nullable";
  EXPECT_TRUE(child->FindColumn("note")->default_value.IsEmpty()) << "DEFAULT NULL is no default";
  EXPECT_EQ(child->FindColumn("missing"), nullptr);
  // The table has five columns, 0 to 4, so 5 is the first index past the end. Both ends give null
  // instead of failing.
  EXPECT_EQ(child->GetColumn(5), nullptr);
  EXPECT_EQ(child->GetColumn(-1), nullptr);
  EXPECT_EQ(context_->GetIdleConnections(), 1) << "the load's transaction gave its connection back";
}

TEST_F(SqliteTableTest, TheNameIsMatchedExactlyNotAsAPattern) {
  // Checked in both directions: read as a pattern, a_b would also match axb, and the result would
  // mix the columns of the two tables.
  EXPECT_EQ(Shape(*Loaded("a_b")), "x 4 N");
  EXPECT_EQ(Shape(*Loaded("axb")), "y 4 N, z 4 N");
}

TEST_F(SqliteTableTest, AMissingTableLoadsWithoutColumns) {
  refptr<GDBTable> missing = Loaded("nothing_here");
  // A missing table counts as loaded, so IsInitialized alone does not tell whether it exists;
  // HasColumns does.
  EXPECT_TRUE(missing->IsInitialized(false));
  EXPECT_FALSE(missing->HasColumns());
  EXPECT_EQ(missing->GetNextID(), -1);
}

TEST_F(SqliteTableTest, NextIDsCountOnInMemoryAfterOneQuery) {
  refptr<GDBTable> parent = Loaded("parent");
  EXPECT_EQ(parent->GetNextID(), 1);
  Run("INSERT INTO parent VALUES (41)");  // behind the counter's back
  // The counter asked the database once and goes on from 1 in memory, so it does not see row 41.
  // Only the reload below makes it query again, which gives 41 + 1.
  EXPECT_EQ(parent->GetNextID(), 2);
  parent->Reinit();
  parent->Init();
  EXPECT_EQ(parent->GetNextID(), 42) << "a reloaded table asks again";
}

TEST_F(SqliteTableTest, NextIDCountsTheThreadsUncommittedRows) {
  refptr<GDBTable> parent = Loaded("parent");
  // Opens a transaction on the engine thread that both the insert and the key query are to use.
  thread_->BeginTransaction(nullptr, nullptr, nullptr);
  {
    // The inner scope ends the statement before the table runs its own query.
    GDBStmt stmt(true, GStr(), nullptr, 0);
    stmt.ExecDirect("INSERT INTO parent VALUES (9)");
  }
  // Row 9 is not committed, so another connection would not see it. The answer 10 shows that the
  // query ran inside the thread's transaction, and the size of 1 that no second one was opened.
  EXPECT_EQ(parent->GetNextID(), 10);
  EXPECT_EQ(thread_->GetTransactions().size(), 1u);
  thread_->MarkTransactionFailed();
  thread_->EndTransaction();
}

// There is no single column to count on, so the caller gets -1 and has to supply the key values
// itself.
TEST_F(SqliteTableTest, NextIDOfATwoColumnKeyIsMinusOne) { EXPECT_EQ(Loaded("pair")->GetNextID(), -1); }

TEST_F(SqliteTableTest, ATinyintKeyAt255Overflows) {
  // The highest key already sits at the type's limit, and 256 would not fit. The table raises a
  // fatal error naming the limit and itself, and hands out no number.
  Run("INSERT INTO tiny VALUES (255)");
  refptr<GDBTable> tiny = Loaded("tiny");
  auto error = Raised<GFatalExc>([&] { tiny->GetNextID(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetError()->GetCode(), "D038");
  EXPECT_EQ(Attr(error->GetError(), "limit"), "255");
  EXPECT_EQ(Attr(error->GetError(), "table"), "tiny");
}

TEST_F(SqliteTableTest, AQuotedNameCannotLeaveItsQuotes) {
  Run("CREATE TABLE \"we\"\"ird\" (id INTEGER PRIMARY KEY)");
  Run("INSERT INTO \"we\"\"ird\" VALUES (6)");
  refptr<GDBTable> weird = Loaded("we\"ird");
  // The quote inside the name is doubled, so it stays part of the name. The key query has to use
  // this form too, or it could not find row 6 and answer 7.
  EXPECT_EQ(weird->GetQuotedName(), "\"we\"\"ird\"");
  EXPECT_EQ(weird->GetNextID(), 7);
}

TEST_F(SqliteTableTest, ReinitForgetsAndAsksForALoad) {
  refptr<GDBTable> parent = Loaded("parent");
  int asked = 0;
  // Replaces the table's way of asking for a load with a counter, so nothing is loaded until the
  // test calls Init.
  parent->SetLoadRequest([&] { ++asked; });
  parent->Reinit();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(parent->GetColumnCount(), 0);
  EXPECT_FALSE(parent->IsInitialized(false));
  // The argument decides whether the question counts as demand. With false it is a mere look; with
  // true on an unloaded table it adds a pending request and asks for a load again, the second
  // after Reinit's own. Init then clears the pending count.
  EXPECT_FALSE(parent->IsInitialized(true));
  EXPECT_EQ(parent->GetPendingRequests(), 1);
  EXPECT_EQ(asked, 2);
  parent->Init();
  EXPECT_TRUE(parent->IsInitialized(true));
  EXPECT_EQ(parent->GetPendingRequests(), 0);
}

TEST_F(SqliteTableTest, DisplayShowsTypesAttributesAndDefaultsEscaped) {
  Run("CREATE TABLE \"<b>\" (id INTEGER PRIMARY KEY AUTOINCREMENT, v VARCHAR(20) DEFAULT '<i>')");
  refptr<GDBTable> table = Loaded("<b>");
  // Hands out ID 1 on the empty table, which is the number the heading then shows as the highest.
  table->GetNextID();
  EXPECT_EQ(table->Display(),
            "<tr><th colspan=\"4\">&lt;b&gt; (highest ID=1) </th></tr>\n"
            "<tr><td>id</td><td>INTEGER NULL</td><td>PRIMARY KEY IDENTITY</td><td></td></tr>\n"
            "<tr><td>v</td><td>VARCHAR(20) NULL</td><td></td><td>DEFAULT &lt;i&gt;</td></tr>\n"
            "<tr><td colspan=\"4\"></td></tr>\n");
}

TEST_F(SqliteTableTest, TheSelfCheckNoticesAStrayWriteButNotItsOwnChanges) {
  refptr<GDBTable> parent = Loaded("parent");
  // Runs through the object's regular changes (the quoted name, the reset, the reload) to show
  // that the check accepts them.
  parent->GetQuotedName();
  parent->Reinit();
  parent->Init();
  parent->CheckSanity();
  // Writes to the member past the object's own methods, as a wild pointer would, so the check no
  // longer finds the state it expects.
  const_cast<GStr&>(parent->GetVersionColumn()) = "stray write";
  auto error = Raised<GFatalExc>([&] { parent->CheckSanity(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetError()->GetCode(), "W012");
  EXPECT_NE(Attr(error->GetError(), "location").find("db table object\n\twhich seems to belong to the context 'meta'"),
            std::string::npos)
      << Attr(error->GetError(), "location");
}

TEST_F(SqliteTableTest, TheContextsDirectoryFindsLoadedTablesAndOnlyExistingOnesWhenAsked) {
  // The second argument asks for existing tables only and turns a missing one into null; without
  // it the caller gets an object that has no columns.
  EXPECT_EQ(layered_->DBTable("nothing_here", true, false), nullptr);
  refptr<DBLayerTable> absent = layered_->DBTable("nothing_here", false, false);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->FindColumn("id"));
  refptr<DBLayerTable> child = layered_->DBTable("Child", true, false);
  ASSERT_TRUE(child);
  EXPECT_TRUE(child->IsInitialized(false));
  EXPECT_TRUE(child->FindColumn("PARENT_ID"));
  // The directory's copy was loaded before this change. The third argument set to true is what
  // forces a new read and brings the column in.
  Run("ALTER TABLE child ADD COLUMN extra INTEGER");
  EXPECT_FALSE(layered_->DBTable("child", true, false)->FindColumn("extra")) << "kept until read again";
  EXPECT_TRUE(layered_->DBTable("child", true, true)->FindColumn("extra"));
}

TEST_F(SqliteTableTest, AnInvalidContextIsRefused) {
  refptr<GDBContext> unnamed = ConnectionContext(env_, SqliteConnectionString(dir_ / "meta.db"), "");
  // The constructor itself raises, since the context has an empty name, so no table object comes
  // into being.
  auto error = Raised<GFatalExc>([&] { GDBTable table(GStr("parent"), unnamed.get()); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetError()->GetCode(), "D015");
}

}  // namespace
