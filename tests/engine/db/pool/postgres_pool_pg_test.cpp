// The pool against a real PostgreSQL server: the connection limit, and a
// pooled connection whose server process was ended.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/db/pool/pool_fixture.h"
#include "tests/fakes/pg_cluster.h"

namespace {

class PostgresPoolTest : public DbTest {
 protected:
  void SetUp() override {
    port_ = PgClusterPort();
    ASSERT_NE(port_, 0) << PgClusterProblem();
  }
  std::string Source() {
    return NewDataSource("Driver=PostgreSQL\nServername=127.0.0.1\nPort=" + std::to_string(port_) +
                         "\nDatabase=postgres\nUsername=postgres\n");
  }

  TestOdbcDrivers drivers_;
  GDBEnv env_;
  int port_ = 0;
};

TEST_F(PostgresPoolTest, LimitOfTwoAndAnEndedBackendReplacedOnTheNextTake) {
  ScopedRegistry registry(PoolContextKey("pg", "\"database source\"=\"" + Source() + "\"\n"
                                               "\"connections limit\"=dword:00000002\n"));
  refptr<GDBContext> context = RegistryContext(env_, "pg");
  // The third take below is meant to fail, so the wait for a slot is cut to 200 ms to keep the
  // test short.
  context->SetSlotWaitMs(200);
  GDBConn* first = context->GetDBConn(nullptr, false, nullptr);
  GDBConn* second = context->GetDBConn(nullptr, false, nullptr);
  auto error = Raised<GFatalExc>([&] { context->GetDBConn(nullptr, false, nullptr); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetError()->GetCode(), "D016");

  // The server process is noted while the connection is still held, because the connection goes
  // back to the pool before that process is ended.
  const std::string ended = std::to_string(second->GetServerConnectionID());
  EXPECT_NE(ended, "0");
  context->ReleaseDBConn(second, GDBContext::kPoolByDefault, false);
  EXPECT_EQ(ScalarOf(*first, "SELECT pg_terminate_backend(" + ended + ")"), "1");
  first->Transact(GDBConn::kCommit);

  // With `first` still held, the idle connection whose process was just ended is the only one the
  // pool has to offer. The take must yield a different server process that answers a query, not an
  // error.
  GDBConn* taken = context->GetDBConn(nullptr, false, nullptr);
  EXPECT_NE(std::to_string(taken->GetServerConnectionID()), ended);
  EXPECT_EQ(ScalarOf(*taken, "SELECT 7"), "7");
  context->ReleaseDBConn(taken, GDBContext::kPoolByDefault, false);
  context->ReleaseDBConn(first, GDBContext::kPoolByDefault, false);
  // Two idle connections at the end show that the replacement took over the slot of the ended one.
  EXPECT_EQ(context->GetIdleConnections(), 2);
}

}  // namespace
