// The statement and transaction functions on an application whose tables
// live in SQLite.
#include "tests/engine/funcs/db/statement_cases.h"

namespace {

class DbStatementFunctions : public DbStatementCases {
 protected:
  void SetUp() override {
    UseSqlite();
    MakeTables("DOUBLE", "INTEGER PRIMARY KEY");
    StartEngine();
  }
};

TEST_F(DbStatementFunctions, RowsAndOptions) { Rows(); }
TEST_F(DbStatementFunctions, Changes) { Changes(); }
TEST_F(DbStatementFunctions, Transactions) { Transactions(); }
TEST_F(DbStatementFunctions, ClientGone) { ClientGone(); }
TEST_F(DbStatementFunctions, Profile) { Profile(); }

}  // namespace
