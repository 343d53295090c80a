// Pool paths no real driver here offers, on a scripted driver: a snapshot
// request that makes room by closing the oldest idle connection, Excel
// connections that are pooled only when asked, and a level the driver does
// not offer refused.
#include <gtest/gtest.h>

#include <string>

#include "engine/db/dialect/isolation_levels.h"
#include "tests/engine/db/pool/pool_fixture.h"

namespace {

class FakePoolTest : public DbTest {
 protected:
  // A context of limit 2 on a driver naming itself `dbms`, offering
  // `isolation_options`, initialised.
  refptr<GDBContext> Context(const char* dbms, SQLUINTEGER isolation_options) {
    odbc_.SetInfoText(SQL_DBMS_NAME, dbms);
    odbc_.SetInfoNumber(SQL_TXN_ISOLATION_OPTION, isolation_options);
    refptr<GDBContext> context = RegistryContext(env_, "fake");
    context->Init(nullptr);
    odbc_.ClearCalls();
    return context;
  }

  ScopedRegistry registry_{PoolContextKey("fake", "\"database source\"=\"fake\"\n"
                                                  "\"connections limit\"=dword:00000002\n")};
  FakeOdbc odbc_;
  GDBEnv env_{odbc_};
};

TEST_F(FakePoolTest, ASnapshotRequestOnAFullPoolSacrificesTheOldestIdleConnection) {
  refptr<GDBContext> context = Context("Microsoft SQL Server", 1 | 2 | 4 | 8 | 32);
  GDBConn* oldest = context->GetDBConn(nullptr, false, nullptr);
  GDBConn* newer = context->GetDBConn(nullptr, false, nullptr);
  context->ReleaseDBConn(oldest, GDBContext::kPoolByDefault, false);
  context->ReleaseDBConn(newer, GDBContext::kPoolByDefault, false);

  GDBConn* snapshot = context->GetDBConn(nullptr, false, "snapshot");
  EXPECT_EQ(odbc_.Count("SQLDisconnect"), 1) << "one idle connection made room";
  EXPECT_EQ(snapshot->GetIsolationSet(), kIsolationSnapshot);
  EXPECT_EQ(context->GetIdleConnections(), 1);
  context->ReleaseDBConn(snapshot, GDBContext::kPoolByDefault, false);

  const int connects = odbc_.Count("SQLConnect");
  GDBConn* again = context->GetDBConn(nullptr, false, "snapshot");
  EXPECT_EQ(again, snapshot) << "the idle snapshot connection is taken";
  EXPECT_EQ(odbc_.Count("SQLConnect"), connects);
  context->ReleaseDBConn(again, GDBContext::kPoolByDefault, false);
  EXPECT_EQ(odbc_.Count("SQLDisconnect"), 1);
}

TEST_F(FakePoolTest, ExcelConnectionsArePooledOnlyWhenAsked) {
  refptr<GDBContext> context = Context("EXCEL", 8);
  const struct {
    int pooling;
    int idle_after;
  } cases[] = {{GDBContext::kPoolByDefault, 0}, {GDBContext::kPoolNever, 0}, {GDBContext::kPoolAlways, 1}};
  for (const auto& c : cases) {
    // Init left one idle: a default release of Excel closes it.
    GDBConn* conn = context->GetDBConn(nullptr, false, nullptr);
    context->ReleaseDBConn(conn, c.pooling, false);
    EXPECT_EQ(context->GetIdleConnections(), c.idle_after) << "pooling " << c.pooling;
    EXPECT_EQ(context->GetActiveConnections(), 0);
  }
}

TEST_F(FakePoolTest, ALevelTheDriverDoesNotOfferIsD033AndTakesNoSlot) {
  refptr<GDBContext> context = Context("Microsoft SQL Server", 1 | 2);
  for (const char* refused : {"serializable", "snapshot", "repeatable"}) {
    auto error = Raised<GFatalExc>([&] { context->GetDBConn(nullptr, false, refused); });
    ASSERT_TRUE(error) << refused;
    EXPECT_EQ(error->GetError()->GetCode(), "D033");
    EXPECT_EQ(Attr(error->GetError(), "isolation"), refused);
    EXPECT_EQ(Attr(error->GetError(), "context"), "fake");
  }
  EXPECT_EQ(odbc_.Count("SQLConnect"), 0);
  GDBConn* committed = context->GetDBConn(nullptr, false, "committed");
  EXPECT_EQ(committed->GetIsolationSet(), 2);
  context->ReleaseDBConn(committed, GDBContext::kPoolByDefault, false);
}

}  // namespace
