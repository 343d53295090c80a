// Statements on an engine thread (GThread): the request's parameters, client
// and aborted flag, the thread's wait account, the cancel of the thread's
// collection and the report of statements left at a request boundary.
#include "tests/engine/db/threads/engine_thread_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/thread/thread_db_statements.h"
#include "engine/db/statement/gdbstmt.h"
#include "tests/fakes/fake_db_wait_timer.h"
#include "tests/fakes/text_count.h"

namespace {

// Runs statements against a scripted ODBC driver on a thread that carries an engine thread object,
// and checks what passes between the two. Work given to RunRequest sees the current request: its
// parameters steer the statement, and the time spent waiting is booked to it. Each statement
// registers with its thread while it lives, which lets a collection started from another thread
// cancel it and lets the end of a request report it. The tests change the fake request's fields
// while it runs to play a lost client or an abort.
class GThreadDBSideTest : public EngineThreadTest {
 protected:
  GThreadDBSideTest() {
    odbc_.KeepAttribute(SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF);  // a synchronous driver
    context_ = ConnectionContext(env_, "Driver=Fake");
    conn_ = std::make_unique<GDBConn>(context_.get());
  }

  FakeOdbc odbc_;
  GDBEnv env_{odbc_};
  refptr<GDBContext> context_;
  // Declared last so that the connection is released before the context, environment and fake
  // driver it works on.
  std::unique_ptr<GDBConn> conn_;
};

TEST_F(GThreadDBSideTest, AStatementReadsTheRequestsParametersAndBooksItsWaitToIt) {
  FakeDBWaitTimer timer;
  ScopedDBWaitTimer use_timer(timer);
  request_->params["deadlock_mode"] = "2";
  request_->params["db_max_busywait"] = "5";
  RunRequest([&] {
    // Exactly as many deadlocks are scripted as there are attempts: the fifth one is raised to the
    // caller, and none is left over for the SELECT that follows.
    for (int i = 0; i < 5; ++i) odbc_.Script("SQLExecDirect", {SQL_ERROR, {{"40001", 0, "[x]deadlock"}}});
    GDBStmt stmt(*conn_);
    EXPECT_EQ(stmt.GetAsyncMode(), GDBStmt::kAsyncRegistered);
    EXPECT_TRUE(Raised<GSQLExc>([&] { stmt.ExecDirect(GStr("UPDATE t SET a = 1")); }));
    EXPECT_EQ(odbc_.Count("SQLExecDirect UPDATE"), 5) << "deadlock_mode 2 from the request";
    // 30 answers "still executing": 30 spins of 0.1 ms below the 5 ms limit.
    odbc_.ScriptStillExecuting("SQLExecDirect", 30);
    stmt.ExecDirect(GStr("SELECT 1"));
    EXPECT_NEAR(thread_->GetDBWaitTime(), 3.0, 1e-9);
  });
  // Read after the request has ended: the same 3 ms (30 x 0.1) that the thread held have been
  // handed over to the request.
  EXPECT_NEAR(request_->db_wait_ms, 3.0, 1e-9);
}

TEST_F(GThreadDBSideTest, TheCollectionCancelsTheStatementsOfAThreadWhoseClientHasGone) {
  RunRequest([&] {
    GDBStmt first(*conn_);
    GDBStmt second(*conn_);
    // The collection runs on a thread of its own, as in the engine, and is joined at once, so its
    // effect can be checked without a race.
    std::thread([&] { thread_->GC(); }).join();
    EXPECT_EQ(odbc_.Count("SQLCancel"), 0) << "the client is still there";
    request_->connected = false;
    std::thread([&] { thread_->GC(); }).join();
    // One cancel for each statement registered to the thread, including those that are not running
    // a query at that moment.
    EXPECT_EQ(odbc_.Count("SQLCancel"), 2);
    EXPECT_EQ(request_->output_error, 1223u);
  });
  // Both statements were destroyed with the request's main part, so asking again finds none, and
  // the count stays at 2.
  DBStatementsOfThreads().CancelActive(*thread_);
  EXPECT_EQ(odbc_.Count("SQLCancel"), 2) << "the statements unregistered at their end";
}

TEST_F(GThreadDBSideTest, AStatementThatOutlivesItsRequestIsReportedAtTheBoundary) {
  std::unique_ptr<GDBStmt> kept;
  RunRequest([&] {
    GDBStmt done(*conn_);
    done.ExecDirect(GStr("SELECT 2"));
    kept = std::make_unique<GDBStmt>(*conn_);
    kept->ExecDirect(GStr("SELECT 1"));
    // A finished query does not unregister its statement; only its destruction does. Both are
    // still listed here, in the order they were created.
    const std::vector<GStr> active = DBStatementsOfThreads().ActiveSQLTexts(*thread_);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[1].str(), "SELECT 1");
  });
  EXPECT_EQ(ErrorLog().find("SELECT 2"), std::string::npos) << "a statement ended in its request is not reported";
  EXPECT_EQ(CountOccurrences(ErrorLog(), "Did not expect to find an active dbstatement here!\n"
                                         "Last SQL statement:\nSELECT 1"),
            1)
      << ErrorLog();

  // Ends the leftover statement, so the empty request below finds nothing at its boundary and the
  // log stays as it is.
  kept.reset();
  const std::string log = ErrorLog();
  RunRequest([] {});
  EXPECT_EQ(ErrorLog(), log);
}

// An abort always makes the request gone. A lost client does so only if the request does not
// ignore disconnects: {false, true, false} goes on, while {false, true, true} is gone because of
// the abort.
TEST_F(GThreadDBSideTest, AnAbortedRequestOrAGoneClientIsAGoneRequest) {
  const struct {
    bool connected;
    bool ignore_disconnect;
    bool aborted;
    bool gone;
  } cases[] = {
      {true, false, false, false}, {false, false, false, true}, {false, true, false, false},
      {true, false, true, true},   {false, true, true, true},
  };
  RunRequest([&] {
    GThreadDBSide side(*thread_);
    for (const auto& c : cases) {
      request_->connected = c.connected;
      request_->ignore_disconnect = c.ignore_disconnect;
      request_->aborted = c.aborted;
      EXPECT_EQ(side.IsRequestGone(), c.gone) << c.connected << c.ignore_disconnect << c.aborted;
    }
  });
}

TEST_F(GThreadDBSideTest, AThreadTheEngineDoesNotRunHasNoSide) {
  // The lookup installed by the fixture now answers null, so the statement below is created
  // without a link to any engine thread.
  EngineThreadOfThisThread() = nullptr;
  GDBStmt stmt(*conn_);
  EXPECT_EQ(stmt.GetAsyncMode(), GDBStmt::kAsyncRegistered);
  // The thread object still exists but knows nothing of the statement, so cancelling on its behalf
  // does not reach the driver.
  EXPECT_TRUE(DBStatementsOfThreads().ActiveSQLTexts(*thread_).empty());
  DBStatementsOfThreads().CancelActive(*thread_);
  EXPECT_EQ(odbc_.Count("SQLCancel"), 0) << "nobody cancels a statement outside the engine's threads";
}

}  // namespace
