// ztransaction on the PostgreSQL cluster of the run: a commit that another
// connection sees, a rollback after an SQL error that a handler takes, the
// isolation level the server reports, and a block that does not join
// keeping its own work when the outer one rolls back.
#include "tests/engine/pages/tags/transaction_page_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/engine/db/layer/pg_schema.h"

namespace {

class PostgresTransactionTag : public TransactionPageTest {
 protected:
  void SetUp() override {
    const int port = PgClusterPort();
    ASSERT_NE(port, 0) << PgClusterProblem();
    schema_ = std::make_unique<PgSchema>(env_, port, "ztransaction");
    UseDatabase(schema_->ConnectionString());
    schema_->Own("CREATE TABLE t (id INTEGER)");
    SetVariable("cs", schema_->ConnectionString().c_str());
  }
  void TearDown() override { schema_.reset(); }

  std::string Ids() { return Scalar("select coalesce(string_agg(id::text, ',' order by id), '') from t"); }

  std::unique_ptr<PgSchema> schema_;
};

TEST_F(PostgresTransactionTag, ACommitIsSeenByAnotherConnection) {
  const Outcome outcome = Generate("<ztransaction connstr=\"$var::cs\">" + Insert(1) + Insert(2) + "</ztransaction>");
  EXPECT_EQ(outcome.code, "") << outcome.errmsg;
  EXPECT_EQ(Ids(), "1,2");
}

TEST_F(PostgresTransactionTag, AnSqlErrorTakenByAHandlerStillRollsBack) {
  RecordReports("D*");
  const Outcome outcome = Generate("a<ztransaction>" + Insert(1) +
                                   "<zsql use_current_transaction=\"true\" query=\"insert into nowhere values (1)\"/>"
                                   "b</ztransaction>c");
  EXPECT_EQ(PageText(outcome.body), "abc");
  EXPECT_EQ(outcome.code, "");
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Ids(), "");
}

TEST_F(PostgresTransactionTag, TheIsolationLevelIsTheServersAndAJoinedBlockMaySetIt) {
  const Outcome outcome = Generate(
      "<ztransaction isolation=\"serializable\"><zsql use_current_transaction=\"true\" "
      "query=\"SHOW transaction_isolation\">[$transaction_isolation]</zsql></ztransaction>");
  EXPECT_EQ(outcome.body, "[serializable]") << outcome.errmsg;
}

TEST_F(PostgresTransactionTag, ABlockThatDoesNotJoinKeepsItsWorkWhenTheOuterFails) {
  const Outcome outcome = Generate("<ztransaction>" + Insert(1) + "<ztransaction connstr=\"$var::cs\">" + Insert(2) +
                                   "</ztransaction><zassert cond=\"false\"/></ztransaction>");
  EXPECT_EQ(outcome.code, "Z002");
  EXPECT_EQ(Ids(), "2");
}

}  // namespace
