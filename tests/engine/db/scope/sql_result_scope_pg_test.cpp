// The SQL result scope against a real PostgreSQL server, which returns one
// result set per statement of a batch: an UPDATE before a SELECT, further
// result sets, and DECIMAL column descriptions.
#include "tests/engine/db/scope/sql_scope_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/fakes/pg_cluster.h"

namespace {

constexpr char kDriverOptions[] = "BoolsAsChar=0;Protocol=7.4-2;";

class PostgresSqlResultScopeTest : public SqlScopeTest {
 protected:
  void SetUp() override {
    const int port = PgClusterPort();
    ASSERT_NE(port, 0) << PgClusterProblem();
    // The process ID in the schema name keeps test runs that share one server out of each other's
    // tables.
    schema_ = "scope_" + std::to_string(getpid());
    // The driver sends this setting on every connect, so each connection the context opens finds
    // `orders` without a schema prefix.
    const std::string path = ";ConnSettings=SET search_path TO " + schema_ + ";";
    UseContext(ConnectionContext(env_, PgConnectionString(port, kDriverOptions) + path, "shop"));
    Run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_ + "; SET search_path TO " +
        schema_ +
        "; CREATE TABLE orders (id INTEGER PRIMARY KEY, total DECIMAL(10,2), note VARCHAR(20));"
        " INSERT INTO orders VALUES (1, 10.5, 'a'), (2, 20, 'b'), (3, 30, 'c')");
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when an assertion ended SetUp early. Without a server there
    // is no context, and nothing to drop.
    if (context_) Run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
  }

  std::string schema_;
};

TEST_F(PostgresSqlResultScopeTest, AnUpdateBeforeTheSelectIsSteppedOverWithSkipping) {
  refptr<GSQLScope> scope = NewScope();
  // The last argument turns skipping on: the scope passes the UPDATE's result and stops at the
  // first one with columns. The UPDATE has still run, as row 1 reads 'x', but its row count is not
  // reported.
  scope->Init(GStr("UPDATE orders SET note = 'x' WHERE id = 1; SELECT id, note FROM orders ORDER BY id"), GStr(),
              false, true);
  EXPECT_EQ(scope->GetColumnCount(), 2);
  EXPECT_EQ(scope->GetRowsAffected(), 0);
  EXPECT_EQ(Rows(*scope, "id", "note"), "1 x|2 b|3 c");

  refptr<GSQLScope> counting = NewScope();
  // With skipping off the scope stays on the first result, which is the UPDATE of rows 2 and 3: no
  // columns, two rows affected.
  counting->Init(GStr("UPDATE orders SET note = 'y' WHERE id > 1; SELECT 1 AS one"), GStr(), false, false);
  EXPECT_EQ(counting->GetColumnCount(), 0) << "without skipping, the UPDATE's result";
  EXPECT_EQ(counting->GetRowsAffected(), 2);
}

TEST_F(PostgresSqlResultScopeTest, NextBatchDescribesTheNextResultSetAndThenSaysThereIsNone) {
  refptr<GSQLScope> scope = NewScope();
  scope->Init(GStr("SELECT 1 AS a, 'x' AS b; SELECT 2 AS c, 'y' AS d UNION ALL SELECT 3, 'z'"), GStr(), false, true);
  EXPECT_EQ(Rows(*scope, "a", "b"), "1 x");
  // NextBatch replaces the column description, so the rows that follow are read under the new
  // names c and d. It returns false once the batch has no further result set.
  ASSERT_TRUE(scope->NextBatch());
  EXPECT_EQ(Rows(*scope, "c", "d"), "2 y|3 z");
  EXPECT_FALSE(scope->NextBatch());
}

TEST_F(PostgresSqlResultScopeTest, FlushStepsOverTheResultSetsLeft) {
  refptr<GSQLScope> scope = NewScope();
  // Init stands on the first of three result sets, so Flush has two left to step over, and the
  // trace must say so.
  scope->Init(GStr("SELECT 1 AS a, 2 AS b; SELECT 2 AS c; SELECT 3 AS d"), GStr(), false, true);
  scope->Flush(true);
  EXPECT_NE(TraceText().find("Skipped 2 resultsets"), std::string::npos) << TraceText();
}

TEST_F(PostgresSqlResultScopeTest, ADecimalColumnHasItsDecimalsAndAnIntegerNone) {
  refptr<GSQLScope> scope = NewScope();
  scope->Init(GStr("SELECT id, total FROM orders"), GStr(), false, true);
  // The column is looked up as "Total" although the table calls it total: case does not matter.
  refptr<ZenItem> total = scope->FindColumnInfo("Total");
  ASSERT_TRUE(total);
  // For DECIMAL(10,2) the size is the precision, 10, and the decimals are the scale, 2. An integer
  // column has no decimals member at all, rather than one of 0.
  EXPECT_EQ(total->FindMember("size")->GetNumber(), 10);
  ASSERT_TRUE(total->FindMember("decimals")) << total->FindMember("type")->GetString();
  EXPECT_EQ(total->FindMember("decimals")->GetNumber(), 2);
  EXPECT_FALSE(scope->FindColumnInfo("id")->FindMember("decimals"));
  ASSERT_TRUE(scope->First());
  // The column's scale would make this 10.50 as text; the variable reads back without the trailing
  // zero.
  EXPECT_EQ(Read(*scope, "total"), "10.5");
}

}  // namespace
