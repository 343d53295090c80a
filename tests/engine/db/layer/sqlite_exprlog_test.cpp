// The expression log over a real SQLite database: every column of each row
// written in queue order once the last holder lets go, NULL for an entry
// without source, and a table with the wrong columns losing the flush's
// entries with one error-log line while the engine goes on.
#include "tests/engine/db/layer/layer_thread_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/exprlog/exprlog.h"
#include "engine/core/exprlog/exprlog_rows.h"
#include "engine/db/layer/exprlog_writer.h"

namespace {

// Each test works on its own log_, while the row writer is installed through a free function.
// TearDown therefore takes the writer out again, or it would stay installed after the fixture is
// gone.
class SqliteExprlogTest : public LayerThreadTest {
 protected:
  void SetUp() override {
    UseContext(ConnectionContext(env_, SqliteConnectionString(dir_ / "exprlog.db"), "test"));
    InstallExprlogRowWriter(&WriteExprlogRows);
  }
  void TearDown() override { InstallExprlogRowWriter(nullptr); }

  void CreateTable() {
    Run("CREATE TABLE exprlog (req_id INTEGER, source VARCHAR(255), line INTEGER, expr TEXT, duration DOUBLE)");
  }
  // Joins all rows into one string, columns by '|' and rows by ';', in rowid order. A NULL operand
  // makes the whole || result NULL and group_concat skips such a row, hence the coalesce on
  // source. An empty table gives "".
  std::string Rows() {
    GDBConn conn(context_.get());
    return ScalarOf(conn,
                    "SELECT group_concat(r, ';') FROM (SELECT req_id || '|' || coalesce(source, 'NULL') || '|' || "
                    "line || '|' || expr || '|' || duration AS r FROM exprlog ORDER BY rowid)");
  }
  // A null source is passed as a false flag plus an empty text, so the flag and not the text tells
  // the two cases apart.
  static std::unique_ptr<ExprlogNode> Entry(int32_t request, const char* source, int32_t line, const char* text,
                                            double duration) {
    return std::make_unique<ExprlogNode>(request, source != nullptr, GStr(source ? source : ""), line, GStr(text),
                                         duration);
  }
  // Links second behind first, so that a single Add hands over both entries.
  static std::unique_ptr<ExprlogNode> Chain(std::unique_ptr<ExprlogNode> first, std::unique_ptr<ExprlogNode> second) {
    first->next = std::move(second);
    return first;
  }

  Exprlog log_;
};

TEST_F(SqliteExprlogTest, TheLastHolderWritesEveryEntryOfOverlappingRequestsInOrder) {
  CreateTable();
  // Two holds stand for two overlapping requests. The first Release leaves one holder and writes
  // nothing; the second brings the count to 0 and writes all three entries.
  log_.Hold();
  log_.Hold();
  log_.Add(Chain(Entry(7, "/site/index.zml", 12, "a+1", 1.5), Entry(7, nullptr, 0, "b", 0.25)));
  log_.Release(nullptr);
  EXPECT_EQ(Rows(), "") << "another request still holds the log";
  log_.Add(Entry(8, "/site/list.zml", 3, "'caf\xe9' + x", 2));
  log_.Release(nullptr);
  // \xe9 is one byte that is not valid UTF-8 here and has to come back unchanged. The duration 2
  // reads as 2.0 because the column is a floating point one.
  EXPECT_EQ(Rows(), "7|/site/index.zml|12|a+1|1.5;7|NULL|0|b|0.25;8|/site/list.zml|3|'caf\xe9' + x|2.0");
  EXPECT_EQ(log_.GetHolders(), 0);
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(SqliteExprlogTest, AFailedFlushLosesItsEntriesWithOneErrorLineAndTheLogGoesOn) {
  // The table exists, but none of the log's columns do, so the insert fails. Both chained entries
  // count as lost.
  Run("CREATE TABLE exprlog (id INTEGER, text TEXT)");
  log_.Add(Chain(Entry(1, nullptr, 1, "a", 1), Entry(1, nullptr, 2, "b", 1)));
  log_.Flush(nullptr);
  const std::string errors = ErrorLog();
  EXPECT_NE(errors.find("2 exprlog entries lost"), std::string::npos) << errors;

  Run("DROP TABLE exprlog");
  CreateTable();
  // Only this entry may show up below; "a" and "b" were dropped by the failed flush.
  log_.Add(Entry(2, nullptr, 5, "c", 3));
  log_.Flush(nullptr);
  EXPECT_EQ(Rows(), "2|NULL|5|c|3.0") << "the failed entries are not written again";
}

TEST_F(SqliteExprlogTest, WithoutWriterTheEntriesAreReportedLost) {
  // Undoes the installation made in SetUp. No table is created, as the flush has no writer to
  // reach one with.
  InstallExprlogRowWriter(nullptr);
  log_.Add(Entry(1, nullptr, 1, "a", 1));
  log_.Flush(nullptr);
  EXPECT_NE(ErrorLog().find("1 exprlog entries lost: no database layer"), std::string::npos) << ErrorLog();
}

}  // namespace
