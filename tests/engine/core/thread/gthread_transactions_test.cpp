// The thread's stack of transactions over the database seam (a fake layer
// that journals what is done): begin, join, end order, unknown contexts,
// failures marked on the outermost transaction, dirty names without a
// transaction, and transactions left open when the thread object goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/core/thread/thread_test_fixture.h"
#include "tests/fakes/fake_database.h"
#include "tests/fakes/fake_object_cache.h"

namespace {

// Binds a fake database with the one context "main" for each test. The thread object is a local of
// the test body, so it goes before these members do, and whatever its destructor rolls back still
// finds the fake layer in place.
class GThreadTransactionsTest : public ThreadTest {
 protected:
  GThreadTransactionsTest() { database_.Configure("main"); }
  FakeDatabase database_;
  // Must stay declared after database_: it is built from that object and, members being destroyed
  // in reverse order, lets go of it first.
  ScopedDatabase use_database_{database_};
};

using Journal = std::vector<std::string>;

TEST_F(GThreadTransactionsTest, NestedTransactionsEndInnerFirst) {
  std::unique_ptr<GThread> thread = NewThread();
  DBLayerTransaction* outer = thread->BeginTransaction("main", nullptr, nullptr);
  ASSERT_NE(outer, nullptr);
  DBLayerTransaction* inner = thread->BeginTransaction(*outer);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(thread->GetTransaction(), inner);
  EXPECT_EQ(thread->GetTransactions(), (std::vector<DBLayerTransaction*>{inner, outer}));
  EXPECT_EQ(thread->MarkTransactionFailed(), outer) << "errors count on the outermost";
  EXPECT_EQ(outer->GetErrorCount(), 1);
  // Commit works on the innermost transaction and leaves it on the stack: the journal gets "commit
  // nested main", and two EndTransaction calls are still needed to empty the stack.
  EXPECT_TRUE(thread->Commit());
  EXPECT_TRUE(thread->EndTransaction());
  EXPECT_TRUE(thread->EndTransaction());
  // With the stack empty the calls answer false or null without throwing, and the journal below
  // shows that none of them reached the database.
  EXPECT_FALSE(thread->EndTransaction());
  EXPECT_FALSE(thread->Commit());
  EXPECT_FALSE(thread->Rollback());
  EXPECT_EQ(thread->MarkTransactionFailed(), nullptr);
  EXPECT_EQ(database_.journal, (Journal{"begin main", "join main", "commit nested main", "end nested main",
                                        "delete nested main", "end main", "delete main"}));
}

TEST_F(GThreadTransactionsTest, AnUnknownContextLeavesTheStackAsItWas) {
  std::unique_ptr<GThread> thread = NewThread();
  // A null context name asks for the default one. None is configured here, so nothing is begun and
  // nothing may be pushed.
  DBLayerTransaction* outer = thread->BeginTransaction(nullptr, nullptr, nullptr);
  EXPECT_EQ(outer, nullptr) << "no default context configured";
  outer = thread->BeginTransaction("main", nullptr, nullptr);
  EXPECT_EQ(thread->BeginTransaction("elsewhere", nullptr, nullptr), nullptr);
  EXPECT_EQ(thread->GetTransactions(), std::vector<DBLayerTransaction*>{outer});
}

TEST_F(GThreadTransactionsTest, AFailingEndStillTakesTheTransactionOffTheStack) {
  std::unique_ptr<GThread> thread = NewThread();
  auto* failing = static_cast<FakeDBTransaction*>(thread->BeginTransaction("main", nullptr, nullptr));
  // The exception is made when the end runs and thrown as a pointer, so the catch below owns it
  // and has to delete it.
  failing->fail_end = [] { return new GFatalExc(new GErrMsg('D', 19), false); };
  try {
    thread->EndTransaction();
    ADD_FAILURE() << "the end's error is lost";
  } catch (GFatalExc* raised) {
    delete raised;
  }
  // The end threw, yet the transaction was popped and deleted. Were it left on the stack, the
  // thread would go on pointing at a deleted object.
  EXPECT_EQ(thread->GetTransaction(), nullptr);
  EXPECT_EQ(database_.journal.back(), "delete main");
}

TEST_F(GThreadTransactionsTest, DirtyNamesWaitForATransactionOrGoToTheCacheAtOnce) {
  FakeCache cache;
  // The application only points at this local cache, so it is declared before the thread: the
  // thread, with a transaction still open at the end, is destroyed first.
  app_.cache = &cache;
  std::unique_ptr<GThread> thread = NewThread();
  thread->SetDirty("orders");
  EXPECT_EQ(cache.dirtied, Journal{"orders"});
  thread->BeginTransaction("main", nullptr, nullptr);
  thread->SetDirty("items");
  thread->AlterTable("items");
  // The cache still knows only "orders". "items" was handed to the open transaction, which the
  // journal shows.
  EXPECT_EQ(cache.dirtied, Journal{"orders"});
  EXPECT_EQ(database_.journal, (Journal{"begin main", "dirty main items", "altered main items"}));
}

TEST_F(GThreadTransactionsTest, ASchemaChangeWithoutTransactionIsLogged) {
  std::unique_ptr<GThread> thread = NewThread();
  thread->AlterTable("items");
  EXPECT_NE(ErrorLog().find("Warning - table schema alteration detected without an active transaction!"),
            std::string::npos);
}

TEST_F(GThreadTransactionsTest, TransactionsLeftOpenAreRolledBackWithTheThreadObject) {
  std::unique_ptr<GThread> thread = NewThread();
  DBLayerTransaction* outer = thread->BeginTransaction("main", nullptr, nullptr);
  thread->BeginTransaction(*outer);
  // Destroying the thread with two levels open must unwind from the inside: the nested transaction
  // is rolled back and deleted before the outer one is touched.
  thread.reset();
  EXPECT_EQ(database_.journal, (Journal{"begin main", "join main", "rollback nested main", "delete nested main",
                                        "rollback main", "delete main"}));
}

}  // namespace
