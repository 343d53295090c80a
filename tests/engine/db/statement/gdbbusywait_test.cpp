// The wait for a call that is still executing, on a fake clock: its spins
// and sleeps, the cancel once the client has gone, the time booked, and the
// query log's threshold.
#include "engine/db/statement/gdbbusywait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/db/statement/db_query_log_sink.h"
#include "tests/engine/db/statement/fake_statement_fixture.h"
#include "tests/fakes/scoped_install.h"

namespace {

// Each test scripts how often the driver answers "still executing", runs one statement and then
// reads the pauses, cancels or log rows the wait left behind.
class GDBBusyWaitTest : public FakeStatementTest {
 protected:
  // ExecDirect of a statement the driver reports still executing `times`
  // times, then `final`.
  std::unique_ptr<GSQLExc> RunStillExecuting(int times, FakeOdbc::Outcome final = {}) {
    odbc_.ScriptStillExecuting("SQLExecDirect", times, std::move(final));
    GDBStmt stmt(*conn_);
    // The statement has to be in the asynchronous mode here, since the scripted answers are polled
    // for.
    EXPECT_EQ(stmt.GetAsyncMode(), GDBStmt::kAsyncStatement);
    try {
      stmt.ExecDirect(GStr("SELECT slow()"));
    } catch (GSQLExc* raised) {
      // The exception is thrown as a pointer, so the caller's unique_ptr now owns it; null means
      // the statement succeeded.
      return std::unique_ptr<GSQLExc>(raised);
    }
    return nullptr;
  }
};

// What the wait must do after `elapsed` ms: spin below the limit, else
// sleep as long as the elapsed time before the previous step chose.
TEST_F(GDBBusyWaitTest, SpinsFirstThenSleepsLongerAsTheCallGoesOn) {
  EXPECT_FALSE(RunStillExecuting(600));
  const std::vector<FakeDBWaitTimer::Pause> pauses = timer_.Pauses();
  ASSERT_EQ(pauses.size(), 600u);
  int spins = 0;
  double previous_at = -1;
  int expected_sleep = 0;
  for (const FakeDBWaitTimer::Pause& pause : pauses) {
    // Spins of 0.1 ms up to the 15 ms limit make the 150 counted below.
    if (pause.at_ms < 15) {
      EXPECT_TRUE(pause.spin) << pause.at_ms;
      EXPECT_DOUBLE_EQ(pause.ms, 0.1);
      ++spins;
      continue;
    }
    ASSERT_FALSE(pause.spin) << pause.at_ms;
    // The last condition that holds wins. A step whose predecessor began at 150 ms passes the
    // first two and expects 20 ms; the first sleep sees -1 and expects 0.
    if (previous_at > 20) expected_sleep = 1;
    if (previous_at > 100) expected_sleep = 20;
    if (previous_at > 1000) expected_sleep = 200;
    if (previous_at > 10000) expected_sleep = 500;
    EXPECT_EQ(pause.ms, expected_sleep) << "at " << pause.at_ms << " ms";
    previous_at = pause.at_ms;
  }
  EXPECT_EQ(spins, 150);
  EXPECT_GT(timer_.NowMs(), 10000) << "the schedule reached its longest sleep";
  EXPECT_EQ(pauses.back().ms, 500);
  EXPECT_DOUBLE_EQ(thread_.WaitMs(), timer_.NowMs()) << "the whole wait is booked to the thread";
}

TEST_F(GDBBusyWaitTest, TheSpinLimitIsAnApplicationParameter) {
  const struct {
    const char* value;
    int spins;
  } cases[] = {{"", 150}, {"5", 50}, {"0", 0}};
  for (const auto& c : cases) {
    thread_.SetParam("db_max_busywait", c.value);
    // The timer keeps its pauses from one case to the next, so only those after this index belong
    // to the current run.
    const size_t before = timer_.Pauses().size();
    // 200 answers are more than the 150 spins of the longest case, so the limit ends the spinning
    // and not the end of the call. A limit of 5 ms gives 5 / 0.1 = 50 spins.
    EXPECT_FALSE(RunStillExecuting(200));
    const std::vector<FakeDBWaitTimer::Pause> pauses = timer_.Pauses();
    int spins = 0;
    for (size_t i = before; i < pauses.size(); ++i) spins += pauses[i].spin ? 1 : 0;
    EXPECT_EQ(spins, c.spins) << "db_max_busywait='" << c.value << "'";
  }
}

TEST_F(GDBBusyWaitTest, AGoneClientCancelsTheStatementOnlyAfterHalfASecond) {
  thread_.request_gone = true;
  // Short of 500 ms the request is not even asked about.
  EXPECT_FALSE(RunStillExecuting(250));
  EXPECT_LT(timer_.NowMs(), 500);
  EXPECT_EQ(thread_.gone_asked.load(), 0);
  EXPECT_EQ(odbc_.Count("SQLCancel"), 0);

  // The clock runs on from the first statement, so the half second is measured from here.
  const double start = timer_.NowMs();
  thread_.clock = [this] { return timer_.NowMs(); };
  std::unique_ptr<GSQLExc> raised =
      RunStillExecuting(400, {SQL_ERROR, {{"S1008", 0, "[x]Operation canceled"}}});
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode(), "D035");
  EXPECT_GT(odbc_.Count("SQLCancel"), 0);
  // No question was asked before this run, so equal counts mean one cancel for each question
  // answered with "gone".
  EXPECT_EQ(odbc_.Count("SQLCancel"), thread_.gone_asked.load()) << "each step after 500 ms cancels while gone";
  EXPECT_NE(TraceText().find("Request is no longer active - cancelling statement"), std::string::npos);
  ASSERT_FALSE(thread_.asked_at_ms.empty());
  EXPECT_GT(thread_.asked_at_ms.front() - start, 500);
  // Between 100 and 1000 ms a sleep lasts 20 ms, as the schedule test shows, so the first step
  // past 500 ms comes by about 520.
  EXPECT_LT(thread_.asked_at_ms.front() - start, 521) << "asked at the first step after 500 ms (1 ms sleeps)";
}

TEST_F(GDBBusyWaitTest, AClientThatStaysIsNeverCancelled) {
  EXPECT_FALSE(RunStillExecuting(400));
  EXPECT_GT(timer_.NowMs(), 1000);
  // The request was asked about, so the missing cancel comes from the answer and not from a call
  // that ended too early.
  EXPECT_GT(thread_.gone_asked.load(), 0);
  EXPECT_EQ(odbc_.Count("SQLCancel"), 0);
}

// Copies each entry into plain strings, so that the rows can be compared after the statement is
// gone.
class RecordingQueryLog : public DBQueryLogSink {
 public:
  struct Row {
    std::string time_stamp;
    int32_t duration;
    std::string query, location, request_start;
  };
  void AddNode(const GStr& time_stamp, int32_t duration, const GStr& query, const GStr& location,
               const GStr& request_start) override {
    rows.push_back({time_stamp.str(), duration, query.str(), location.str(), request_start.str()});
  }
  std::vector<Row> rows;
};

using ScopedQueryLog = ScopedInstall<DBQueryLogSink, InstallDBQueryLog>;

TEST_F(GDBBusyWaitTest, TheQueryLogTakesDirectStatementsThatReachTheThreshold) {
  const struct {
    const char* threshold;
    int still_executing;  // 0: no time at all; 400: over a second
    bool logged;
  } cases[] = {
      {"", 0, false},   {"", 400, false},  // empty: no log at all
      {"0", 0, true},   {"0", 400, true},  // 0: every statement
      {"500", 0, false}, {"500", 400, true},
  };
  for (const auto& c : cases) {
    // A new log for each case keeps the row count to this run. It is declared before its installer
    // and so outlives it.
    RecordingQueryLog log;
    ScopedQueryLog use(log);
    thread_.SetParam("querylog_min_duration", c.threshold);
    EXPECT_FALSE(RunStillExecuting(c.still_executing));
    ASSERT_EQ(log.rows.size(), c.logged ? 1u : 0u) << c.threshold << "/" << c.still_executing;
    if (!log.rows.empty()) {
      EXPECT_EQ(log.rows[0].query, "SELECT slow()");
      EXPECT_EQ(log.rows[0].location, "/orders/list.zml:12");
      EXPECT_EQ(log.rows[0].request_start, "2026-03-01 12:00:00.250");
      // Only the length of the time stamp is checked: 23 characters, a date and a time with
      // milliseconds.
      EXPECT_EQ(log.rows[0].time_stamp.size(), std::string("2026-03-01 12:00:00.250").size());
      EXPECT_EQ(log.rows[0].duration > 1000, c.still_executing > 0);
    }
  }
}

// A threshold of 0 would log every statement, so only the absence of a sink keeps this one out.
TEST_F(GDBBusyWaitTest, WithoutAQueryLogNothingIsLogged) {
  thread_.SetParam("querylog_min_duration", "0");
  EXPECT_FALSE(RunStillExecuting(0));
  EXPECT_EQ(InstalledDBQueryLog(), nullptr);
}

}  // namespace
