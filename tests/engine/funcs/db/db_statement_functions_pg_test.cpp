// The statement and transaction functions on an application whose tables
// live on PostgreSQL, which also returns several result sets of one batch.
#include "tests/engine/funcs/db/statement_cases.h"

namespace {

class DbStatementFunctionsPg : public DbStatementCases {
 protected:
  void SetUp() override {
    UsePostgres();
    MakeTables("DECIMAL(10,2)", "SERIAL PRIMARY KEY");
    StartEngine();
  }
};

TEST_F(DbStatementFunctionsPg, RowsAndOptions) { Rows(); }
TEST_F(DbStatementFunctionsPg, Changes) { Changes(); }
TEST_F(DbStatementFunctionsPg, Transactions) { Transactions(); }
TEST_F(DbStatementFunctionsPg, ClientGone) { ClientGone(); }

TEST_F(DbStatementFunctionsPg, MultipleResultSets) {
  const EngineCase cases[] = {
      {"db_execute(\"SELECT 1 AS a; SELECT 2 AS b\", {\"multiple\" => true})",
       "[result1=[record=[a=1]], result2=[record=[b=2]]]"},
      {"db_execute(\"SELECT 1 AS a; SELECT 2 AS b\")", "[record=[a=1]]"},
  };
  RunCases(cases);
}

}  // namespace
