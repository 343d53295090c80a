// The SQL result scope on a real SQLite file: start rows, the minimum
// iteration count, variable names with base and table names, column
// descriptions, statements without columns, and the table dependencies of
// a cacheable page.
#include "tests/engine/db/scope/sql_scope_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_object_cache.h"

namespace {

class SqliteSqlResultScopeTest : public SqlScopeTest {
 protected:
  void SetUp() override {
    UseContext(ConnectionContext(env_, SqliteConnectionString(dir_ / "scope.db"), "shop"));
    Run("CREATE TABLE orders (id INTEGER PRIMARY KEY, total DECIMAL(10,2), note VARCHAR(20))");
    Run("INSERT INTO orders VALUES (1, 10.5, 'a'), (2, 20, 'b'), (3, 30, 'c'), (4, 40, 'd')");
  }
};

// Start rows count from 1. With four rows, 3 leaves "3 c|4 d", 5 lies past the end and leaves
// nothing, and 0 acts like 1.
TEST_F(SqliteSqlResultScopeTest, AStartRowSkipsTheRowsBeforeIt) {
  const struct {
    int start_row;
    const char* rows;
  } cases[] = {{1, "1 a|2 b|3 c|4 d"}, {3, "3 c|4 d"}, {4, "4 d"}, {5, ""}, {0, "1 a|2 b|3 c|4 d"}};
  for (const auto& c : cases) {
    refptr<GSQLScope> scope = NewScope();
    // The start row is set before Init runs the query.
    scope->SetStartRow(c.start_row);
    scope->Init(GStr("SELECT id, note FROM orders ORDER BY id"), GStr(), false, true);
    EXPECT_EQ(Rows(*scope, "id", "note"), c.rows) << "start row " << c.start_row;
    if (c.start_row > 1) {
      // Once rows have been skipped the start row reads 0, even for 5, where the result ended
      // before the row was reached.
      EXPECT_EQ(scope->GetStartRow(), 0) << "the start row ends at 0";
    }
  }
}

TEST_F(SqliteSqlResultScopeTest, ALoneUpdateGivesNoColumnsAndItsRowCountOnlyWithoutSkipping) {
  refptr<GSQLScope> skipping = NewScope();
  // The UPDATE changes two rows, but with skipping on its result is passed over, so the count
  // stays 0 and there is no row to loop over.
  skipping->Init(GStr("UPDATE orders SET note = 'x' WHERE id < 3"), GStr(), false, true);
  EXPECT_EQ(skipping->GetColumnCount(), 0);
  EXPECT_EQ(skipping->GetRowsAffected(), 0);
  EXPECT_FALSE(skipping->First());
  skipping = nullptr;  // its transaction holds the database's write lock

  refptr<GSQLScope> counting = NewScope();
  // Without skipping the same kind of statement reports its count: id < 4 matches rows 1 to 3.
  counting->Init(GStr("UPDATE orders SET note = 'y' WHERE id < 4"), GStr(), false, false);
  EXPECT_EQ(counting->GetColumnCount(), 0);
  EXPECT_EQ(counting->GetRowsAffected(), 3);
}

// A scope that goes away without Commit rolls its transaction back. Row 1 therefore keeps 'a'
// while row 2 shows 'kept'. Each scope is dropped before the next one starts, since an open write
// transaction would lock the next writer out of the file.
TEST_F(SqliteSqlResultScopeTest, ChangesOfAScopesOwnTransactionLastOnlyWhenCommitted) {
  refptr<GSQLScope> rolled_back = NewScope();
  rolled_back->Init(GStr("UPDATE orders SET note = 'gone' WHERE id = 1"), GStr(), false, true);
  rolled_back = nullptr;
  refptr<GSQLScope> committed = NewScope();
  committed->Init(GStr("UPDATE orders SET note = 'kept' WHERE id = 2"), GStr(), false, true);
  committed->Commit();
  committed = nullptr;
  refptr<GSQLScope> reader = NewScope();
  reader->Init(GStr("SELECT id, note FROM orders WHERE id <= 2 ORDER BY id"), GStr(), false, true);
  EXPECT_EQ(Rows(*reader, "id", "note"), "1 a|2 kept");
}

TEST_F(SqliteSqlResultScopeTest, AnEmptyTextRunsNothingAndAnEmptyResultLeavesFirstFalse) {
  refptr<GSQLScope> scope = NewScope();
  scope->Init(GStr(" \t\r\n"), GStr(), false, true);
  EXPECT_EQ(scope->GetColumnCount(), 0);
  EXPECT_FALSE(scope->First());

  // The same scope is given a second text. Leading whitespace does not make it blank, and a query
  // without matching rows still describes its one column, while the column's variable stays undef.
  scope->Init(GStr("\n  SELECT id FROM orders WHERE id > 99"), GStr(), false, true);
  EXPECT_EQ(scope->GetColumnCount(), 1);
  EXPECT_FALSE(scope->First());
  EXPECT_EQ(Read(*scope, "id"), "undef");
}

// Rows after the first two set their variables through the nodes found
// before; whatever the loop's body does to the scope's variables between
// rows, each row must still read as itself.
TEST_F(SqliteSqlResultScopeTest, EachRowReadsAsItselfWhateverTheBodyDidToTheVariables) {
  // Each body runs after a row has been read and before the next step, so whatever it does hits
  // the variables the next row is about to fill. Column and non-column variables are both touched,
  // and one case leaves a fresh item where the scope had its own.
  const struct {
    const char* body;
    void (*run)(GSQLScope&);
  } cases[] = {
      {"nothing", [](GSQLScope&) {}},
      {"unsets the column's variable", [](GSQLScope& scope) { scope.UnsetVariable("id", true, 0); }},
      {"adds a variable", [](GSQLScope& scope) {
         ZenItem extra("x");
         scope.SetVariable("extra", &extra, true);
       }},
      {"overwrites the column's variable", [](GSQLScope& scope) {
         ZenItem other("other");
         scope.SetVariable("note", &other, true);
       }},
      {"unsets and sets it anew", [](GSQLScope& scope) {
         scope.UnsetVariable("note", true, 0);
         ZenItem again("again");
         scope.SetVariable("note", &again, true);
       }},
  };
  for (const auto& c : cases) {
    refptr<GSQLScope> scope = NewScope();
    scope->Init(GStr("SELECT id, note FROM orders ORDER BY id"), GStr(), false, true);
    std::string rows;
    // Keeping a reference to each row's item holds it alive across the next step, so a scope that
    // relied on being its only holder would show up in the rows read.
    std::vector<refptr<ZenItem>> holders;
    for (bool more = scope->First(); more; more = scope->Next()) {
      if (!rows.empty()) rows += "|";
      rows += Read(*scope, "id") + " " + Read(*scope, "note");
      holders.push_back(scope->GetVariable("note", 0));
      c.run(*scope);
    }
    EXPECT_EQ(rows, "1 a|2 b|3 c|4 d") << "a body that " << c.body;
    // The item of the last row must still carry the column's name, even when the body had replaced
    // the variable before.
    EXPECT_EQ(holders.back()->GetName(), GStr("note")) << "a body that " << c.body;
  }
}

// One row matches but the minimum is 3. Passes 2 and 3 have no row: the step returns false and
// sets both columns to undef, so the values of row 2 do not linger in the padded passes.
TEST_F(SqliteSqlResultScopeTest, BelowTheMinimumAStepWithoutARowSetsTheColumnsUndef) {
  refptr<GSQLScope> scope = NewScope();
  scope->SetMinimum(3);
  scope->Init(GStr("SELECT id, note FROM orders WHERE id = 2"), GStr("r_"), false, true);
  std::string seen;
  bool more = scope->First();
  for (int pass = 1; pass <= 3; ++pass) {
    // The flag belongs to the step that led to this pass, as the next step is taken only
    // afterwards. The first pass gives "1:2 b;" and the two after it "0:undef undef;".
    seen += std::to_string(more) + ":" + Read(*scope, "r_id") + " " + Read(*scope, "r_note") + ";";
    more = scope->Next();
  }
  EXPECT_EQ(seen, "1:2 b;0:undef undef;0:undef undef;");
}

// DECIMAL columns are PostgreSQL's case: the SQLite driver describes them
// as VARCHAR.
TEST_F(SqliteSqlResultScopeTest, ColumnDescriptions) {
  refptr<GSQLScope> scope = NewScope();
  scope->Init(GStr("SELECT id, note FROM orders"), GStr(), false, true);
  // Columns are found whatever the case of the name asked for, while the description gives the
  // name as the query has it.
  refptr<ZenItem> note = scope->FindColumnInfo("NOTE");
  ASSERT_TRUE(note);
  EXPECT_STREQ(note->FindMember("name")->GetString(), "note");
  EXPECT_EQ(note->FindMember("size")->GetNumber(), 20);
  EXPECT_STREQ(note->FindMember("type")->GetString(), "VARCHAR(20)");
  refptr<ZenItem> id = scope->GetColumnInfo(0);
  ASSERT_TRUE(id);
  EXPECT_FALSE(id->FindMember("decimals")) << "only NUMERIC and DECIMAL have decimals";
  EXPECT_STREQ(id->FindMember("table")->GetString(), "") << "not read outside a cacheable page";
  // Column numbers run from 0, so with two columns both 2 and -1 are out of range and give null,
  // as an unknown name does.
  EXPECT_FALSE(scope->GetColumnInfo(2));
  EXPECT_FALSE(scope->GetColumnInfo(-1));
  EXPECT_FALSE(scope->FindColumnInfo("missing"));
  refptr<ZenItem> all = scope->GetAllColumnInfo();
  EXPECT_EQ(all->GetListCount(), 2);
  EXPECT_TRUE(all->FindMember("note"));
}

TEST_F(SqliteSqlResultScopeTest, TableNamesAreReadAndDependedOnOnlyUnderACacheablePage) {
  // The thread's generator stands for the page being built; its load state decides whether table
  // names are read and dependencies recorded.
  FakeCachedObject<> page("/orders.zml");
  thread_->SetGenerator(&page);
  const char* const sql = "SELECT id, note FROM orders WHERE id = 1";

  page.load_state = GCacheObj::kNotCacheable;
  refptr<GSQLScope> plain = NewScope();
  // Table names are asked for here, yet the page is not cacheable: the variable keeps its plain
  // name r_id and the page records no use.
  plain->Init(GStr(sql), GStr("r_"), true, true);
  EXPECT_TRUE(plain->First());
  EXPECT_EQ(Read(*plain, "r_id"), "1");
  EXPECT_TRUE(page.uses.empty());

  page.load_state = GCacheObj::kCacheable;
  refptr<GSQLScope> named = NewScope();
  // Under a cacheable page the same call puts the table between prefix and column, giving
  // r_orders.id, and makes the page depend on `orders`.
  named->Init(GStr(sql), GStr("r_"), true, true);
  EXPECT_EQ(page.uses, std::vector<std::string>{"orders"}) << "once for two columns of one table";
  EXPECT_TRUE(named->First());
  EXPECT_EQ(Read(*named, "r_orders.id"), "1");
  EXPECT_EQ(Read(*named, "r_orders.note"), "a");
  EXPECT_STREQ(named->GetColumnInfo(0)->FindMember("table")->GetString(), "orders");

  refptr<GSQLScope> unnamed = NewScope();
  // Even under a cacheable page, the third argument has to ask for table names before they enter
  // the variable names.
  unnamed->Init(GStr(sql), GStr("r_"), false, true);
  EXPECT_TRUE(unnamed->First());
  EXPECT_EQ(Read(*unnamed, "r_id"), "1") << "without use table names";
  // The scopes end while the page is still the generator. The pointer is then cleared, because the
  // page is a local of this test and the thread outlives it.
  named = nullptr;
  unnamed = nullptr;
  plain = nullptr;
  thread_->SetGenerator(nullptr);
}

TEST_F(SqliteSqlResultScopeTest, AnSqlErrorIsRaisedAndTheScopeStaysUsable) {
  refptr<GSQLScope> scope = NewScope();
  // The failed Init must leave nothing behind that blocks the next one: the same scope then runs a
  // valid query and delivers row 4.
  auto error = Raised<GSQLExc>([&] { scope->Init(GStr("SELECT nothing FROM nowhere"), GStr(), false, true); });
  ASSERT_TRUE(error);
  scope->Init(GStr("SELECT id, note FROM orders WHERE id = 4"), GStr(), false, true);
  EXPECT_EQ(Rows(*scope, "id", "note"), "4 d");
}

}  // namespace
