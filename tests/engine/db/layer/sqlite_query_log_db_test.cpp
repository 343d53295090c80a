// The query log over a real SQLite file: the threshold of
// "querylog_min_duration" on statements a thread executes directly (timed
// by a timer the test steps), the five columns with texts of any length and
// NULL for a statement outside a request, and the purge of rows older than a
// calendar month on an injected clock: not before 900 s after the first
// flush, then at most every 14400 s, and never while rows stay queued.
#include "tests/engine/db/layer/layer_thread_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/dblog/db_query_log.h"
#include "engine/db/layer/query_log_rows.h"
#include "engine/db/statement/db_wait_timer.h"
#include "engine/foundation/time/gdatetime.h"
#include "tests/engine/db/layer/log_tables.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/scoped_install.h"

namespace {

// Every reading is `step_ms` later than the one before, so each call a
// statement times takes exactly that long.
class SteppingTimer : public DBWaitTimer {
 public:
  // Moves the time on before returning it, so two readings in a row differ by exactly one step:
  // 499.9 ms becomes 499900000 ns. With a step of 0 the time stands still.
  int64_t NowNanos() override { return now_ += static_cast<int64_t>(step_ms * 1e6); }
  // Waiting returns at once and leaves now_ alone, so only readings move the time.
  void Spin(int64_t) override {}
  void Sleep(int) override {}
  double step_ms = 0;

 private:
  int64_t now_ = 0;
};

using ScopedQueryLogSink = ScopedInstall<DBQueryLogSink, InstallDBQueryLog>;

// The log gets its run time, its table lookup and its clock from the fixture. A test can thus use
// up the budget through run_time_ms_ or let hours pass through clock_ without waiting.
class QueryLogDbSqlite : public LayerThreadTest {
 protected:
  void SetUp() override {
    UseContext(ConnectionContext(env_, SqliteConnectionString(dir_ / "querylog.db"), "test"));
    Run(kQuerylog);
    // The first function is read by the log whenever it wants the run time, so a later change of
    // run_time_ms_ takes effect. The second looks the table up through the layered context.
    log_ = std::make_shared<DBQueryLog>(
        [this] { return run_time_ms_; },
        std::make_unique<QueryLogRows>([this](const char* name) { return layered_->DBTable(name, false, false); }));
  }
  std::string Query(const std::string& sql) {
    GDBConn conn(context_.get());
    return ScalarOf(conn, sql);
  }
  std::string Durations() {
    return Query("SELECT group_concat(duration, ',') FROM (SELECT duration FROM querylog ORDER BY rowid)");
  }
  // The local time text of `days` before the clock's now, as rows hold it.
  std::string DaysAgo(int days) {
    // Counts whole days of 86400 s back from the injected clock, not calendar days. From 10
    // December, 32 days lead to about 8 November and 27 days to about 13 November.
    GDateTime time;
    time.SetTime(platform::Now() - static_cast<int64_t>(days) * 86400);
    return time.Format(nullptr, 3).str();
  }
  // Queues a row stamped with the clock's now. Its text "SELECT 1" does not match the 'old%'
  // filter of OldRows, so these rows never disturb the purge checks.
  void QueueOne() { log_->AddNode(GStr(DaysAgo(0).c_str()), 1, GStr("SELECT 1"), GStr("/a.zml:1"), GStr()); }
  std::string OldRows() {
    return Query("SELECT group_concat(query, ',') FROM (SELECT query FROM querylog WHERE query LIKE 'old%' "
                 "ORDER BY rowid)");
  }
  // Writes straight into the table, past the log, so the row's age is free to choose and nothing
  // is queued.
  void InsertOld(const char* query, int days) {
    Run("INSERT INTO querylog (tstamp, duration, query) VALUES ('" + DaysAgo(days) + "', 1, '" + query + "')");
  }

  // Declared before use_clock_, which refers to it and must be destroyed first.
  FakeClock clock_{FakeClock::UtcMicros(2026, 12, 10, 19, 45, 10)};
  ScopedClock use_clock_{clock_};
  double run_time_ms_ = 0;
  std::shared_ptr<DBQueryLog> log_;
};

// Of the six cases three are logged. A missing or empty threshold logs nothing even at 5000 ms,
// "0" logs a statement of 0 ms, and with "500" a run of 499.9 ms stays out while 500 ms is in. The
// fraction is cut, so 12345.6 is stored as 12345.
TEST_F(QueryLogDbSqlite, TheThresholdDecidesWhichDirectStatementsAreLogged) {
  SteppingTimer timer;
  SetDBWaitTimer(&timer);
  QueryLogSink sink([this] { return log_; });
  ScopedQueryLogSink use_sink(sink);
  const struct {
    const char* threshold;
    double ms;
  } cases[] = {{nullptr, 5000}, {"", 5000}, {"0", 0}, {"500", 499.9}, {"500", 500}, {"500", 12345.6}};
  for (const auto& c : cases) {
    // A null threshold means the parameter is absent, which is a different case from present but
    // empty. It has to be erased because request_ is shared by all rounds.
    if (c.threshold) {
      request_->params["querylog_min_duration"] = c.threshold;
    } else {
      request_->params.erase("querylog_min_duration");
    }
    RunRequest([&] {
      timer.step_ms = c.ms;
      GDBConn conn(context_.get());
      RunSQL(conn, "SELECT count(*) FROM querylog");
      // Back to 0 while conn is still alive, so that anything timed after the statement takes no
      // time.
      timer.step_ms = 0;
    });
  }
  // The timer is a local of this test, so its pointer is taken back before it goes, and before the
  // flush and the queries below run their own statements.
  SetDBWaitTimer(nullptr);
  log_->Flush(false);
  EXPECT_EQ(Durations(), "0,500,12345");
  EXPECT_EQ(Query("SELECT DISTINCT query FROM querylog"), "SELECT count(*) FROM querylog");
}

TEST_F(QueryLogDbSqlite, EachRowHasItsFiveColumnsAndNoRequestStartOutsideARequest) {
  // Its length is 8 characters for SELECT, blank and apostrophe, 100000 for the text and 1 for the
  // closing apostrophe: the 100009 expected below.
  const std::string long_query = "SELECT '" + std::string(100000, 'q') + "'";
  log_->AddNode(GStr("2026-12-10 19:45:10.250"), 750, GStr(long_query.c_str()), GStr("/orders/list.zml:12"),
                GStr("2026-12-10 19:45:09.999"));
  // The empty location is stored as an empty text but the empty request start as NULL. The query
  // below coalesces only the latter; a NULL location would turn its whole result into NULL.
  log_->AddNode(GStr("2026-12-10 19:46:00.000"), 1200, GStr("DELETE FROM x"), GStr(), GStr());
  log_->Flush(false);
  EXPECT_EQ(Query("SELECT tstamp || '|' || duration || '|' || length(query) || '|' || location || '|' || req_started "
                  "FROM querylog ORDER BY rowid LIMIT 1"),
            "2026-12-10 19:45:10.250|750|100009|/orders/list.zml:12|2026-12-10 19:45:09.999");
  EXPECT_EQ(Query("SELECT query || '|' || location || '|' || coalesce(req_started, 'NULL') FROM querylog "
                  "ORDER BY rowid LIMIT 1 OFFSET 1"),
            "DELETE FROM x||NULL");
  EXPECT_EQ(log_->GetQueuedCount(), 0);
}

TEST_F(QueryLogDbSqlite, RowsOlderThanAMonthArePurgedWhenDueAfterAFlushThatWroteEverything) {
  // The two ages lie on either side of one calendar month: a month before 10 December is 10
  // November, 30 days back.
  InsertOld("old32", 32);
  InsertOld("old27", 27);
  QueueOne();
  log_->Flush(false);
  EXPECT_EQ(OldRows(), "old32,old27") << "the first purge is 900 s after the first flush";

  // One second short of the 900 s; the 1000 ms added further down reach the limit exactly.
  clock_.AdvanceMs(899 * 1000);
  QueueOne();
  log_->Flush(false);
  EXPECT_EQ(OldRows(), "old32,old27");

  clock_.AdvanceMs(1000);
  QueueOne();
  // With the run time over the budget the flush leaves its row queued. The purge is due by now,
  // but waits for a flush that empties the queue.
  run_time_ms_ = DBQueryLog::kBudgetMs + 1;
  log_->Flush(false);
  EXPECT_EQ(OldRows(), "old32,old27") << "no purge while rows stay queued";
  EXPECT_EQ(log_->GetQueuedCount(), 1);

  // The same queued row is written now, and the purge that was held back follows in the same flush
  // without the clock moving.
  run_time_ms_ = 0;
  log_->Flush(false);
  EXPECT_EQ(OldRows(), "old27");

  InsertOld("old40", 40);
  // The clock has not moved since the purge, so this is 14399 s after it. The old40 row is overdue
  // at once, yet stays until one more second has passed.
  clock_.AdvanceMs((DBQueryLog::kPurgeIntervalSeconds - 1) * 1000);
  QueueOne();
  log_->Flush(false);
  EXPECT_EQ(OldRows(), "old27,old40") << "the next purge waits 14400 s";
  clock_.AdvanceMs(1000);
  QueueOne();
  log_->Flush(false);
  EXPECT_EQ(OldRows(), "old27");
  EXPECT_EQ(ErrorLog(), "");
}

// 31 March goes back to 28 February, the last day of that month in 2026, and 15 January goes back
// into December of the year before. The time of day is kept.
TEST(QueryLogDbMonth, OneCalendarMonthBeforeWithTheDayClampedToTheShorterMonth) {
  const struct {
    const char* now;
    const char* expected;
  } cases[] = {{"2026-12-10 12:00:00", "2026-11-10 12:00:00"},
               {"2026-03-31 23:59:59", "2026-02-28 23:59:59"},
               {"2026-01-15 00:00:01", "2025-12-15 00:00:01"}};
  for (const auto& c : cases) {
    GDateTime local;
    local.Parse(c.now);
    const std::string month_before = DBQueryLog::MonthBefore(local.ToTime(true)).str();
    // The first 19 characters are the date and time down to the second; anything behind them is
    // not compared.
    EXPECT_EQ(month_before.substr(0, 19), c.expected) << c.now;
  }
}

}  // namespace
