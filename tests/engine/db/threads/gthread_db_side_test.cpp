// Statements on an engine thread (GThread): the request's parameters and
// client, the thread's wait account, and the cancel of the thread's
// collection.
#include "engine/db/threads/gthread_db_side.h"

// Before the ODBC headers, which make BOOL a macro the control block's
// "using BOOL" cannot follow.
#include "tests/fakes/fake_thread_application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "engine/db/statement/gdbstmt.h"
#include "tests/engine/db/db_test_fixture.h"
#include "tests/fakes/fake_db_wait_timer.h"

namespace {

std::atomic<GThread*> the_thread{nullptr};

class GThreadDBSideTest : public DbTest {
 protected:
  GThreadDBSideTest() {
    thread_app_.environment.log_directory = GStr(dir_.path().c_str());
    request_ = new FakeThreadRequest("/orders/list.zml");
    thread_app_.next_request = request_;
    thread_ = std::make_unique<GThread>(thread_app_);
    the_thread = thread_.get();
    InstallGThreadDBSides([]() -> GThread* { return the_thread.load(); });
    odbc_.KeepAttribute(SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF);  // a synchronous driver
    context_ = ConnectionContext(env_, "Driver=Fake");
    conn_ = std::make_unique<GDBConn>(context_.get());
  }
  ~GThreadDBSideTest() override {
    conn_.reset();
    InstallGThreadDBSides(nullptr);
    the_thread = nullptr;
  }

  // Runs `work` as the main part of a request on the engine thread.
  void RunRequest(std::function<void()> work) {
    request_->main = [&] {
      work();
      return HSE_STATUS_SUCCESS;
    };
    EXTENSION_CONTROL_BLOCK ecb{};
    thread_->RunRequest(&ecb);
  }

  FakeOdbc odbc_;
  GDBEnv env_{odbc_};
  FakeThreadApplication thread_app_;
  refptr<FakeThreadRequest> request_;
  std::unique_ptr<GThread> thread_;
  refptr<GDBContext> context_;
  std::unique_ptr<GDBConn> conn_;
};

TEST_F(GThreadDBSideTest, AStatementReadsTheRequestsParametersAndBooksItsWaitToIt) {
  FakeDBWaitTimer timer;
  ScopedDBWaitTimer use_timer(timer);
  request_->params["deadlock_mode"] = "2";
  request_->params["db_max_busywait"] = "5";
  RunRequest([&] {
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
  EXPECT_NEAR(request_->db_wait_ms, 3.0, 1e-9);
}

TEST_F(GThreadDBSideTest, TheCollectionCancelsTheStatementsOfItsThread) {
  RunRequest([&] {
    GDBStmt first(*conn_);
    GDBStmt second(*conn_);
    request_->connected = false;
    // What GThread::GC does on the background thread once the client is gone.
    std::thread collection([&] { CancelDBStatements(*thread_); });
    collection.join();
    EXPECT_EQ(odbc_.Count("SQLCancel"), 2);
  });
  std::thread collection([&] { CancelDBStatements(*thread_); });
  collection.join();
  EXPECT_EQ(odbc_.Count("SQLCancel"), 2) << "the statements unregistered at their end";
}

TEST_F(GThreadDBSideTest, AGoneClientIsAGoneRequest) {
  RunRequest([&] {
    GThreadDBSide side(*thread_);
    EXPECT_FALSE(side.IsRequestGone());
    request_->connected = false;
    EXPECT_TRUE(side.IsRequestGone());
    request_->ignore_disconnect = true;
    EXPECT_FALSE(side.IsRequestGone());
  });
}

TEST_F(GThreadDBSideTest, AThreadTheEngineDoesNotRunHasNoSide) {
  the_thread = nullptr;
  GDBStmt stmt(*conn_);
  EXPECT_EQ(stmt.GetAsyncMode(), GDBStmt::kAsyncRegistered);
  CancelDBStatements(*thread_);
  EXPECT_EQ(odbc_.Count("SQLCancel"), 0) << "nobody cancels a statement outside the engine's threads";
}

}  // namespace
