// ztransaction on a SQLite file through unixODBC: what is committed, and
// every way its work is rolled back (an SQL error, a failing assertion, an
// inner context that cannot connect, an abort, an error of level 3, a client
// that left); joining a transaction of the thread; the tag's refusals.
#include "tests/engine/pages/tags/transaction_page_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/codecs/gmd5.h"

namespace {

// Each test starts with an empty table t in a SQLite file under dir_. The one connection string
// serves twice: UseDatabase makes it the database of pages that name none, and the variable cs
// lets a page name it through connstr or connection_string.
class TransactionTag : public TransactionPageTest {
 protected:
  void SetUp() override {
    connection_ = SqliteConnectionString(dir_ / "shop.db");
    UseDatabase(connection_);
    Sql("CREATE TABLE t (id INTEGER)");
    SetVariable("cs", connection_.c_str());
  }
  // The subquery sorts the ids before group_concat joins them, so the insertion order does not
  // matter. Over an empty table group_concat gives NULL, which the tests compare as an empty
  // string.
  std::string Ids() { return Scalar("select group_concat(id, ',') from (select id from t order by id)"); }

  std::string connection_;
};

TEST_F(TransactionTag, TheBodysWorkIsCommittedAtTheEnd) {
  const Outcome outcome = Generate("a<ztransaction>" + Insert(1) + Insert(2) + "b</ztransaction>c");
  EXPECT_EQ(outcome.body, "abc");
  EXPECT_EQ(outcome.code, "") << outcome.errmsg;
  EXPECT_EQ(Ids(), "1,2");
}

TEST_F(TransactionTag, AConnectionStringNamesItsContextByItsDigest) {
  const Outcome outcome = Generate("<ztransaction connection_string=\"$var::cs\">" + Insert(3) + "</ztransaction>");
  EXPECT_EQ(outcome.code, "") << outcome.errmsg;
  EXPECT_EQ(Ids(), "3");
  const std::string digest = GMD5(connection_.c_str(), -1).HexDigest();
  EXPECT_EQ(AskedNames(), std::vector<std::string>{digest});
}

TEST_F(TransactionTag, AnSqlErrorRollsBackIsReportedAndThePageGoesOn) {
  const std::string failing = "<zsql use_current_transaction=\"true\" query=\"insert into nowhere values (1)\"/>";
  // Not handled: listed, and the tag's body ends there.
  const Outcome listed = Generate("a<ztransaction>" + Insert(1) + failing + "b</ztransaction>c");
  EXPECT_EQ(PageText(listed.body), "ac");
  EXPECT_EQ(listed.code, "");
  // Taken by a handler: the body goes on, and still nothing is kept.
  RecordReports("D*");
  const Outcome handled = Generate("a<ztransaction>" + Insert(2) + failing + "b</ztransaction>c");
  EXPECT_EQ(PageText(handled.body), "abc");
  EXPECT_EQ(handled.code, "");
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0][0], 'D') << Reports()[0];
  // One look covers both pages: 1 from the first and 2 from the second must both be gone.
  EXPECT_EQ(Ids(), "");
}

// Unlike an SQL error, the assertion's error leaves the tag: the page ends with it, so neither b
// nor c is written and the outcome carries the code.
TEST_F(TransactionTag, AFailingAssertionRollsBackAndStopsThePage) {
  const Outcome outcome = Generate("a<ztransaction>" + Insert(1) + "<zassert cond=\"false\"/>b</ztransaction>c");
  EXPECT_EQ(outcome.code, "Z002");
  EXPECT_EQ(PageText(outcome.body), "a");
  EXPECT_EQ(Ids(), "");
  Sql("insert into t values (9)");  // the database is free again
  EXPECT_EQ(Ids(), "9");
}

TEST_F(TransactionTag, AnInnerBlockJoinsTheOuterOneAndFailsWithIt) {
  const Outcome joined = Generate("<ztransaction connstr=\"$var::cs\">" + Insert(1) +
                                  "<ztransaction connstr=\"$var::cs\" use_current_transaction=\"true\">" +
                                  Insert(2) + "</ztransaction></ztransaction>");
  EXPECT_EQ(joined.code, "") << joined.errmsg;
  EXPECT_EQ(Ids(), "1,2");
  // Here the blocks name their context through dbcontext, once as MAIN and once as main, and the
  // inner one must still find the outer's transaction. Had it committed on its own, 4 would be
  // left.
  const Outcome failed = Generate("<ztransaction dbcontext=\"MAIN\">" + Insert(3) +
                                  "<ztransaction dbcontext=\"main\" use_current_transaction=\"true\">" + Insert(4) +
                                  "</ztransaction><zassert cond=\"false\"/></ztransaction>");
  EXPECT_EQ(failed.code, "Z002");
  EXPECT_EQ(Ids(), "1,2") << "the inner work went with the outer transaction";
}

TEST_F(TransactionTag, AnInnerContextThatCannotConnectFailsTheOuterOne) {
  RecordReports("D*");
  // The database path lies in a directory that does not exist, so the inner block cannot open it
  // and its text "in" is missing from the page. The handler takes the error and c still follows,
  // yet the outer block must not commit 1.
  const Outcome outcome =
      Generate("a<ztransaction>" + Insert(1) + "b<ztransaction connstr=\"Driver=SQLite3;Database=" + (dir_ / "no") +
               "/such/dir.db\">in</ztransaction>c</ztransaction>d");
  EXPECT_EQ(PageText(outcome.body), "abcd");
  EXPECT_EQ(outcome.code, "");
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0][0], 'D') << Reports()[0];
  EXPECT_EQ(Ids(), "");
  Sql("insert into t values (9)");  // the outer transaction was ended
  EXPECT_EQ(Ids(), "9");
}

TEST_F(TransactionTag, AnAbortAnErrorOfLevelThreeAndALostClientRollBack) {
  RecordReports("D*");
  // The table is not emptied between passes, so a row kept by one action would also fail the next
  // one. The reports are cleared and belong to the current action alone.
  for (const char* action : {"abort", "error3", "leave"}) {
    Reports().clear();
    Generate("<ztransaction>" + Insert(1) + "<zprobe do=\"" + action + "\"/></ztransaction>");
    EXPECT_EQ(Ids(), "") << action;
    // The lost client is the one action expected to leave a report. The std::string around action
    // makes the comparison go by text and not by pointer.
    const std::vector<std::string> expected = std::string(action) == "leave" ? std::vector<std::string>{"D030"}
                                                                             : std::vector<std::string>{};
    EXPECT_EQ(Reports(), expected) << action;
  }
}

TEST_F(TransactionTag, RefusedCombinationsAndContexts) {
  const struct {
    const char* page;
    const char* errmsg;
  } cases[] = {
      {"<ztransaction dbcontext=\"main\" connstr=\"$var::cs\">x</ztransaction>",
       "attributes dbcontext and connstr cannot both be set"},
      {"<ztransaction dbcontext=\"Nowhere\">x</ztransaction>", "Could not start DB transaction for dbcontext 'nowhere'"},
      // The password stays out of the message.
      {"<ztransaction connstr=\"Driver=Nothing;Uid=ann;Pwd=s3cret\">x</ztransaction>",
       "Could not start DB transaction for connection string 'Driver=Nothing;Uid=ann;Pwd=********'"},
  };
  // Whatever the reason, a refusal has the code H008 and the body's x is not written.
  for (const auto& c : cases) {
    const Outcome outcome = Generate(c.page);
    EXPECT_EQ(outcome.code, "H008") << c.page;
    EXPECT_EQ(outcome.errmsg, c.errmsg) << c.page;
    EXPECT_EQ(PageText(outcome.body), "") << c.page;
  }
}

}  // namespace
