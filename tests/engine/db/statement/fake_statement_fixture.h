// Statements over the scripted ODBC driver: an environment, a context and a
// connection on FakeOdbc, the statement's thread (FakeDBThread) and a wait
// timer on a fake clock, all installed for the test.
#pragma once

#include <string>

#include "engine/db/statement/gdbstmt.h"
#include "tests/engine/db/db_test_fixture.h"
#include "tests/fakes/fake_db_thread.h"
#include "tests/fakes/fake_db_wait_timer.h"

class FakeStatementTest : public DbTest {
 protected:
  // `dbms`: the name SQL_DBMS_NAME reports, which chooses the dialect.
  explicit FakeStatementTest(const char* dbms = "Fake DB") {
    odbc_.SetInfoText(SQL_DBMS_NAME, dbms);
    context_ = ConnectionContext(env_, "Driver=Fake;PWD=Sesame99");
    conn_ = std::make_unique<GDBConn>(context_.get());
    conn_->GetHandle();
    odbc_.ClearCalls();
  }

  // The calls that ran `sql` (whatever came between is left out).
  int Executions(const std::string& sql) { return odbc_.Count("SQLExecDirect " + sql); }

  FakeOdbc odbc_;
  GDBEnv env_{odbc_};
  refptr<GDBContext> context_;
  std::unique_ptr<GDBConn> conn_;
  FakeDBThread thread_;
  ScopedDBThread use_thread_{thread_};
  FakeDBWaitTimer timer_;
  ScopedDBWaitTimer use_timer_{timer_};
};
