/*
 * Checks a guard that keeps a copy of a memory block and later tells whether the block, or a
 * number given along with it, has changed. Verify returns 0 for no change and otherwise a code for
 * the kind of change, which ThrowCorruption turns into a report and a W012 error. After an
 * intended change the copy has to be taken again, or the next check fails.
 */
#include "engine/foundation/display/memory_self_check.h"

#include <gtest/gtest.h>

#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdbenv.h"
#include "tests/engine/db/db_test_fixture.h"

namespace {

class MemorySelfCheckTest : public DbTest {
 protected:
  unsigned char block_[8] = {10, 100, 3, 4, 5, 6, 7, 8};
  MemorySelfCheck check_{block_, sizeof block_};
};

TEST_F(MemorySelfCheckTest, NamesWhatChanged) {
  check_.TakeBackup(7);
  EXPECT_EQ(check_.Verify(7), 0);
  // The block is untouched and only the number passed in differs from the backup's, which gives 2.
  EXPECT_EQ(check_.Verify(8), 2);
  block_[5] = 0;
  EXPECT_EQ(check_.Verify(7), 1);
  // Renewing the copy makes the changed block the new reference and clears the earlier failure.
  check_.TakeBackup(7);
  // A change the checksum cannot see: +1 on one byte and -53 on the next.
  block_[0] += 1;
  block_[1] -= 53;
  // 10 has become 11 and 100 has become 47. The checksum still agrees, so only the comparison with
  // the copy finds it, and the result is 3 instead of 1.
  EXPECT_EQ(check_.Verify(7), 3);
}

TEST_F(MemorySelfCheckTest, AFailureIsReportedAndRaisedAsW012) {
  check_.TakeBackup(7);
  block_[2] = 0xFF;
  std::unique_ptr<GFatalExc> raised =
      Raised<GFatalExc>([&] { check_.ThrowCorruption(check_.Verify(7), "Thing::CheckSanity has FAILED!!!", "thing"); });
  ASSERT_TRUE(raised);
  refptr<GErrMsg> error = raised->GetError();
  EXPECT_EQ(error->GetCode(), "W012");
  EXPECT_EQ(Attr(error, "location").rfind("in thing at address 0x", 0), 0u) << Attr(error, "location");
  // The third byte was 3 and is now 0xFF: the dump shows the present value, the backup the old
  // one.
  EXPECT_NE(Attr(error, "memdump").find("FF"), std::string::npos);
  EXPECT_NE(Attr(error, "membackup").find("03"), std::string::npos);
  ASSERT_FALSE(app_.unrecoverable.empty());
  EXPECT_EQ(app_.unrecoverable[0].str().rfind("Memory corruption detected in thing at address", 0), 0u);
  EXPECT_NE(app_.unrecoverable[0].Find("Expected memory dump (from backup):\n"), -1);
  EXPECT_NE(TraceText().find("Thing::CheckSanity has FAILED!!!(fail=1)"), std::string::npos);
}

TEST_F(MemorySelfCheckTest, AChangedTextReportsTheCopyAsIdentical) {
  check_.TakeBackup(7);
  // Code 2 means the block itself still equals its copy, so the report points to the members and
  // does not print the same bytes twice.
  std::unique_ptr<GFatalExc> raised = Raised<GFatalExc>([&] { check_.ThrowCorruption(2, "X", "thing"); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(Attr(raised->GetError(), "membackup"), "(identical)");
  EXPECT_EQ(Attr(raised->GetError(), "location").rfind("in members of thing", 0), 0u);
}

TEST_F(MemorySelfCheckTest, AContextNoticesItsSettingsChangingBehindItsBack) {
  FakeOdbc odbc;
  GDBEnv env(odbc);
  refptr<GDBContext> context = ConnectionContext(env, "Driver=Fake;PWD=NeverShown");
  context->CheckSanity();
  odbc.SetInfoText(SQL_DBMS_NAME, "PostgreSQL");
  GDBConn conn(context.get());
  context->ReadDBMSInfo(conn);
  context->ReadIsolationOptions(conn);
  context->CheckSanity();  // its own changes renew the copy

  // Writes past the context's own methods, so nothing renews the copy and the next check has to
  // fail.
  const_cast<GStr&>(context->GetSchema()) = "stray write";
  std::unique_ptr<GFatalExc> raised = Raised<GFatalExc>([&] { context->CheckSanity(); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode(), "W012");
  EXPECT_NE(Attr(raised->GetError(), "location").find("db context object"), std::string::npos);
  ASSERT_FALSE(app_.unrecoverable.empty());
  // The reports dump memory of a context made with a PWD, whose value must not show up in them.
  for (const GStr& report : app_.unrecoverable) EXPECT_EQ(report.Find("NeverShown"), -1);
}

}  // namespace
