/*
 * Checks the life of a request on a thread, the collection that cancels abandoned requests, and
 * the life of the thread object itself. RunRequest makes a request current, clears the per-request
 * state, runs it, completes it and clears again, also when an exception leaves it. GC is called
 * from other threads while a request runs, so several tests are about locks and their order.
 * Latches fix the order of events between threads where it matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

#include "engine/core/trace/thread_tracer_hooks.h"
#include "tests/engine/core/thread/thread_test_fixture.h"
#include "tests/fakes/fake_thread_db_statements.h"
#include "tests/fakes/text_count.h"

namespace {

using GThreadRequestTest = ThreadTest;

TEST_F(GThreadRequestTest, ARunMakesTheRequestCurrentRunsAndCompletesIt) {
  refptr<FakeThreadRequest> request = new FakeThreadRequest("/a.zml");
  app_.next_request = request;
  auto thread = NewThread();
  request->main = [&] {
    EXPECT_EQ(thread->GetReq().get(), request.get());
    EXPECT_EQ(thread->GetErrorState().request.get(), request.get());
    thread->AddDBWaitTime(2.5);
    thread->AddDBWaitTime(1.0);
    return HSE_STATUS_SUCCESS_AND_KEEP_CONN;
  };
  EXTENSION_CONTROL_BLOCK ecb{};
  EXPECT_EQ(thread->RunRequest(&ecb), HSE_STATUS_SUCCESS_AND_KEEP_CONN);
  EXPECT_EQ(request->main_runs, 1);
  EXPECT_EQ(request->completions, 1);
  // The sum 2.5 + 1.0 has to reach the request before the thread's own counter is cleared.
  EXPECT_DOUBLE_EQ(request->db_wait_ms, 3.5);
  // Cleared afterwards, with the request's state.
  EXPECT_EQ(thread->GetErrorState().request.get(), nullptr);
  EXPECT_DOUBLE_EQ(thread->GetDBWaitTime(), 0);
}

TEST_F(GThreadRequestTest, ARunLeftByAnExceptionIsCompletedAndCleared) {
  refptr<FakeThreadRequest> request = new FakeThreadRequest("/a.zml");
  app_.next_request = request;
  auto thread = NewThread();
  request->main = []() -> DWORD { throw std::runtime_error("host gone"); };
  EXTENSION_CONTROL_BLOCK ecb{};
  // The exception still reaches the caller of RunRequest; completion and clearing happen on its
  // way out.
  EXPECT_THROW(thread->RunRequest(&ecb), std::runtime_error);
  EXPECT_EQ(request->completions, 1);
  EXPECT_EQ(thread->GetErrorState().request.get(), nullptr);
}

TEST_F(GThreadRequestTest, EachRequestBoundaryResetsThePerRequestState) {
  refptr<FakeThreadRequest> request = new FakeThreadRequest("/a.zml");
  app_.next_request = request;
  auto thread = NewThread();
  // Leaves something behind in each piece of state, so that the start of the run has something to
  // clear.
  thread->SetRestartAware(true);
  thread->GetErrorState().exceptions_in_flight = 2;
  thread->SetLocationText("/a.zml:1");
  thread->PushLocation("at ", nullptr, false);
  thread->AddDBWaitTime(4);
  request->main = [&] {
    EXPECT_FALSE(thread->IsRestartAware());
    EXPECT_EQ(thread->GetErrorState().exceptions_in_flight, 0);
    // The frame pushed before the run is gone; otherwise a second line "at /a.zml:1" would follow.
    EXPECT_EQ(thread->GetLocation(true).str(), "/a.zml:1");
    EXPECT_DOUBLE_EQ(thread->GetDBWaitTime(), 0);
    // Set again inside the run, so that the check after it tests the clearing at the end and not
    // the one at the start.
    thread->SetRestartAware(true);
    return HSE_STATUS_SUCCESS;
  };
  EXTENSION_CONTROL_BLOCK ecb{};
  thread->RunRequest(&ecb);
  EXPECT_FALSE(thread->IsRestartAware());
}

TEST_F(GThreadRequestTest, OutsideRequestsTheRequestWithoutControlBlockServesAndIgnoresDisconnects) {
  refptr<FakeThreadRequest> background = new FakeThreadRequest();
  // A request that has no client looks disconnected. Without the ignore flag the collection would
  // cancel it.
  background->connected = false;
  app_.next_request = background;
  auto thread = NewThread();
  EXPECT_EQ(thread->GetReq().get(), background.get());
  EXPECT_EQ(thread->GetReq().get(), background.get());
  EXPECT_EQ(app_.requests_made, 1);
  EXPECT_TRUE(background->ignore_disconnect);
}

// The thread served reads the request without control block without the
// lock once it is made; another thread may be the one that makes it.
TEST_F(GThreadRequestTest, TheRequestWithoutControlBlockIsMadeOnceWhicheverThreadAsksFirst) {
  refptr<FakeThreadRequest> background = new FakeThreadRequest();
  app_.next_request = background;
  constexpr int kRounds = 200;
  // Each round needs a new thread object, because an object makes this request only once. The many
  // rounds give the two threads a chance to meet at different moments.
  for (int round = 0; round < kRounds; ++round) {
    app_.requests_made = 0;
    auto thread = NewThread();
    std::latch start(2);
    ThreadRequest* seen_by_other = nullptr;
    std::thread other([&] {
      // Both threads wait here for each other, so their first calls fall as close together as
      // possible.
      start.arrive_and_wait();
      seen_by_other = thread->GetReq().get();
    });
    start.arrive_and_wait();
    ValuesRequest* seen_by_owner = thread->GetRequest();
    ThreadRequest* seen_again = thread->GetReq().get();
    // The join comes before the asserts: it makes seen_by_other readable, and a failing assert
    // then leaves no joinable thread behind.
    other.join();
    // GetRequest returns the same object through another base class, so the expected pointer is
    // converted to that base before comparing.
    ASSERT_EQ(seen_by_owner, static_cast<ValuesRequest*>(background.get())) << round;
    ASSERT_EQ(seen_again, background.get()) << round;
    ASSERT_EQ(seen_by_other, background.get()) << round;
    ASSERT_EQ(app_.requests_made, 1) << round;
  }
}

TEST_F(GThreadRequestTest, WithoutRequestLayerTheHostGetsStatus500) {
  auto thread = NewThread();
  EXTENSION_CONTROL_BLOCK ecb{};
  // The host is told that the call succeeded; the failure is visible in the control block's status
  // and in the error log.
  EXPECT_EQ(thread->RunRequest(&ecb), HSE_STATUS_SUCCESS);
  EXPECT_EQ(ecb.dwHttpStatusCode, 500u);
  EXPECT_NE(ErrorLog().find("no request layer"), std::string::npos);
  EXPECT_EQ(thread->GetReq().get(), nullptr);
}

TEST_F(GThreadRequestTest, ARequestBoundaryReportsTheStatementsStillActive) {
  FakeThreadDBStatements statements;
  ScopedThreadDBStatements use(statements);
  // The second statement has an empty text. It is reported as well, but without the part that
  // quotes the SQL.
  statements.active = {GStr("SELECT id FROM orders\n-- param 1 is '7'"), GStr()};
  refptr<FakeThreadRequest> request = new FakeThreadRequest("/a.zml");
  app_.next_request = request;
  auto thread = NewThread();
  EXTENSION_CONTROL_BLOCK ecb{};
  thread->RunRequest(&ecb);
  // Both boundaries of the request find both statements.
  const std::string log = ErrorLog();
  // Two statements at two boundaries make 4 reports, and only the one with a text adds its SQL, so
  // that part appears 2 times.
  EXPECT_EQ(CountOccurrences(log, "Did not expect to find an active dbstatement here!"), 4) << log;
  EXPECT_EQ(CountOccurrences(log, "Did not expect to find an active dbstatement here!\nLast SQL statement:\n"
                       "SELECT id FROM orders\n-- param 1 is '7'"),
            2)
      << log;

  statements.active.clear();
  thread->RunRequest(&ecb);
  EXPECT_EQ(ErrorLog(), log) << "nothing left, nothing reported";
}

TEST_F(GThreadRequestTest, CollectionCancelsTheStatementsAndOutputOfAGoneClientOrALongDestroyedSession) {
  FakeThreadDBStatements statements;
  ScopedThreadDBStatements use(statements);
  // The limit for a destroyed session lies between the last two rows: 120 seconds still pass, 121
  // do not. A lost connection cancels at once unless the request ignores disconnects.
  const struct {
    bool connected;
    bool ignore_disconnect;
    int64_t destroyed_ago;  // seconds; 0: the session lives
    uint32_t output_error;
  } cases[] = {
      {true, false, 0, 0},      {false, false, 0, 1223}, {false, true, 0, 0},
      {true, false, 100, 0},    {true, false, 120, 0},   {true, false, 121, 1223},
  };
  auto thread = NewThread();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.connected << c.ignore_disconnect << " " << c.destroyed_ago);
    refptr<FakeThreadRequest> request = new FakeThreadRequest("/slow.zml");
    request->connected = c.connected;
    request->ignore_disconnect = c.ignore_disconnect;
    // 0 leaves the field untouched, so the session counts as alive; otherwise the time is set back
    // from the fixture's clock.
    if (c.destroyed_ago) request->session_destroyed = app_.clock - c.destroyed_ago;
    app_.next_request = request;
    statements.cancels = 0;
    // The statements go first, while the request's output still flows.
    statements.on_cancel = [&](GThread& cancelled) {
      EXPECT_EQ(&cancelled, thread.get());
      EXPECT_EQ(request->output_error, 0u);
    };
    // The request must be current when the collection looks at the thread, so the collection is
    // started and joined from inside main.
    request->main = [&] {
      // The collection runs on another thread while the request runs.
      std::thread([&] { thread->GC(); }).join();
      return HSE_STATUS_SUCCESS;
    };
    EXTENSION_CONTROL_BLOCK ecb{};
    thread->RunRequest(&ecb);
    EXPECT_EQ(request->output_error, c.output_error);
    EXPECT_EQ(statements.cancels, c.output_error ? 1 : 0);
  }
  // Without a current request there is nothing to cancel.
  statements.cancels = 0;
  std::thread([&] { thread->GC(); }).join();
  EXPECT_EQ(statements.cancels, 0);
}

TEST_F(GThreadRequestTest, CollectionGivesUpOnAThreadThatStaysBusy) {
  refptr<FakeThreadRequest> request = new FakeThreadRequest("/slow.zml");
  request->connected = false;
  app_.next_request = request;
  auto thread = NewThread();
  // main holds the thread's lock until the collecting thread has been joined. A collection that
  // waited for the lock without limit would hang here. It gives up instead, and the request stays
  // uncancelled although its client is gone.
  request->main = [&] {
    std::lock_guard<GCriticalSection> busy(thread->GetLock());
    std::thread([&] { thread->GC(); }).join();
    return HSE_STATUS_SUCCESS;
  };
  EXTENSION_CONTROL_BLOCK ecb{};
  thread->RunRequest(&ecb);
  EXPECT_EQ(request->output_error, 0u);
}

// A completing request holds its own lock while it takes the thread's; the
// collection taking them the other way round would deadlock with it.
TEST_F(GThreadRequestTest, CollectionAsksTheRequestWithoutHoldingTheThreadsLock) {
  refptr<FakeThreadRequest> request = new FakeThreadRequest("/slow.zml");
  request->connected = false;
  app_.next_request = request;
  auto thread = NewThread();
  std::atomic<int> asked{0}, thread_lock_free{0};
  // Runs in the middle of the collection, when it asks whether the client is still there. A third
  // thread tries the lock, so the attempt fails even if the collecting thread itself is the
  // holder.
  request->on_connected_check = [&] {
    ++asked;
    std::thread([&] {
      if (!thread->GetLock().TryLockFor(0)) return;
      ++thread_lock_free;
      // Only a successful attempt gets this far, so the lock is released exactly when it was
      // taken.
      thread->GetLock().unlock();
    }).join();
  };
  request->main = [&] {
    std::thread([&] { thread->GC(); }).join();
    return HSE_STATUS_SUCCESS;
  };
  EXTENSION_CONTROL_BLOCK ecb{};
  thread->RunRequest(&ecb);
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(thread_lock_free.load(), 1);
  EXPECT_EQ(request->output_error, 1223u) << "the gone client's request is still cancelled";
}

TEST_F(GThreadRequestTest, AThreadIsAliveUntilItEnds) {
  std::unique_ptr<GThread> thread;
  std::latch made(1), checked(1);
  // The object is made on the owner thread and belongs to it. The latch made lets the main thread
  // look at it only once it exists, and checked keeps the owner running until the first check is
  // done.
  std::thread owner([&] {
    thread = NewThread();
    made.count_down();
    checked.wait();
  });
  made.wait();
  EXPECT_TRUE(thread->IsAlive());
  checked.count_down();
  owner.join();
  // The object outlives the thread it stands for, so it can still be asked after the join.
  EXPECT_FALSE(thread->IsAlive());
  thread.reset();
}

TEST_F(GThreadRequestTest, AnObjectDeletedWhileItsThreadRunsLeavesTheThreadItsTracer) {
  std::unique_ptr<GThread> thread;
  std::latch made(1), deleted(1);
  // The order is fixed by the latches: the owner makes the object, the main thread deletes it, and
  // only then does the owner go on to use its tracer.
  std::thread owner([&] {
    thread = NewThread(kTraceScopes);
    made.count_down();
    deleted.wait();
    // Still bound to the thread, and still usable.
    GTracer* tracer = ThreadTracer();
    // A failed assert returns from this lambda only, so the owner ends and the join below still
    // succeeds.
    ASSERT_NE(tracer, nullptr);
    GTraceModule scope(tracer, "After::Reset");
    // The thread's next object releases the old tracer.
    auto next = NewThread();
    // The binding has moved on: the thread now finds the tracer of the new object and no longer
    // the one left by the deleted object.
    EXPECT_EQ(ThreadTracer(), next->GetTracer());
  });
  made.wait();
  thread.reset();
  deleted.count_down();
  owner.join();
}

}  // namespace
