// A long query of an engine thread's request against a real PostgreSQL
// server, cancelled by the thread's collection once the client has gone.
#include "tests/engine/db/threads/engine_thread_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "engine/db/statement/gdbstmt.h"
#include "tests/engine/db/statement/pg_activity.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/pg_cluster.h"

namespace {

class GThreadPostgresTest : public EngineThreadTest {
 protected:
  void SetUp() override {
    const int port = PgClusterPort();
    ASSERT_NE(port, 0) << PgClusterProblem();
    context_ = ConnectionContext(env_, PgConnectionString(port), "pg");
  }

  TestOdbcDrivers drivers_;
  GDBEnv env_;
  refptr<GDBContext> context_;
};

TEST_F(GThreadPostgresTest, TheCollectionCancelsTheLongQueryOfARequestWhoseClientHasGone) {
  GDBConn watcher(context_.get());
  std::unique_ptr<GSQLExc> raised;
  RunRequest([&] {
    GDBConn conn(context_.get());
    const int32_t pid = conn.GetConnectionID();
    // The background thread, which the engine does not run as a request's.
    std::thread collection([&] {
      WaitUntilRunning(watcher, pid, "pg_sleep");
      request_->connected = false;
      thread_->GC();
    });
    raised = Raised<GSQLExc>([&] {
      GDBStmt stmt(conn);
      stmt.ExecDirect(GStr("SELECT pg_sleep(5)"));
    });
    collection.join();
    conn.Transact(GDBConn::kRollback);
  });
  ASSERT_TRUE(raised) << "the query ran to its end";
  EXPECT_EQ(raised->GetError()->GetCode(), "D035");
  EXPECT_EQ(Attr(raised->GetError(), "status"), "57014");
  EXPECT_EQ(request_->output_error, 1223u);
}

}  // namespace
