/*
 * Takes an application object through its health states. Being initialised and not halted makes it
 * healthy; SetUnhealthy and UnrecoverableError halt it, while MarkUnhealthy only stores a report
 * that ProcessRequest hands to the host once a request is done. Further tests look at what
 * surrounds a request or a failure: the restart lock, the clock, the active count and the flushing
 * of traces. The fixture never runs Init, so a test that needs a healthy object sets the
 * initialised flag first.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <thread>

#include "engine/core/trace/gtrace_module.h"
#include "platform/threads/thread_id.h"
#include "tests/engine/core/global/global_test_fixture.h"
#include "tests/fakes/scoped_time_zone.h"

namespace {

using HealthTest = GlobalTest;

TEST_F(HealthTest, HealthyMeansInitialisedAndNotHalted) {
  EXPECT_FALSE(global_.IsHealthy());
  GGlobalTestAccess::SetInitialised(global_, true);
  EXPECT_TRUE(global_.IsHealthy());
  global_.SetUnhealthy("The application is currently being restarted.");
  EXPECT_FALSE(global_.IsHealthy());
  EXPECT_TRUE(global_.IsHalted());
  // Only the first halting text counts.
  global_.SetUnhealthy("second");
  EXPECT_EQ(global_.GetHaltText().str(), "The application is currently being restarted.");
}

TEST_F(HealthTest, AnUnrecoverableErrorHaltsWithADatedReportAndTellsTheHostAtOnce) {
  // The halt text prints local time, so the zone is fixed; otherwise the expected 20:45:10 would
  // depend on the machine.
  ScopedTimeZone zone("Europe/Berlin");
  GGlobalTestAccess::SetInitialised(global_, true);
  TestHost host("/shop/cart.zml");
  global_.on_main = [&](FakeThreadRequest& request) {
    global_.UnrecoverableError("Memory of session object damaged");
    // A later one changes nothing.
    global_.UnrecoverableError("second");
    // Checked while the request is still running: the report is there already, and the second
    // error has added none.
    EXPECT_EQ(request.unhealthy_reports.size(), 1u);
    return HSE_STATUS_SUCCESS;
  };
  global_.ProcessRequest(host.ecb());

  // ProcessRequest runs the handler on the calling thread, so this thread's id is the one in the
  // text.
  const std::string expected = GStr::Format("Unrecoverable error at 10.12.2026 20:45:10 {thread %lX} while processing "
                                            "/shop/cart.zml\nMemory of session object damaged",
                                            platform::CurrentThreadId())
                                   .str();
  EXPECT_EQ(global_.GetHaltText().str(), expected);
  EXPECT_FALSE(global_.IsHealthy());
  // The report is the bare message, without the line of date, thread and path that the halt text
  // puts before it.
  EXPECT_EQ(global_.GetUnhealthyReport().str(), "Memory of session object damaged");
  // After the request the host hears the report.
  EXPECT_EQ(host.unhealthy_reports(), std::vector<std::string>{"Memory of session object damaged"});
}

TEST_F(HealthTest, AnUnrecoverableErrorOutsideRequestsNamesNoPath) {
  // A new thread serves no request, so there is no path to name. Find gives -1 for text that is
  // absent.
  std::thread([&] { global_.UnrecoverableError("Damaged"); }).join();
  EXPECT_EQ(global_.GetHaltText().Find(" while processing "), -1);
  EXPECT_NE(global_.GetHaltText().Find("\nDamaged"), -1);
}

TEST_F(HealthTest, TheFirstUnhealthyReportGoesToTheHostAfterEveryRequest) {
  GGlobalTestAccess::SetInitialised(global_, true);
  TestHost host("/a.zml");
  global_.ProcessRequest(host.ecb());
  EXPECT_TRUE(host.unhealthy_reports().empty());

  // Without a text the default one is stored. The text of the next call is dropped, because the
  // first report stays.
  global_.MarkUnhealthy(nullptr);
  global_.MarkUnhealthy("Microsoft Exception 0xC0000005");
  global_.ProcessRequest(host.ecb());
  global_.ProcessRequest(host.ecb());
  // One entry for each of the two requests after the marking: sending the report does not use it
  // up.
  EXPECT_EQ(host.unhealthy_reports(), (std::vector<std::string>{"Application has been marked as unhealthy!",
                                                                "Application has been marked as unhealthy!"}));
  // Marking alone does not halt.
  EXPECT_TRUE(global_.IsHealthy());
}

TEST_F(HealthTest, MarkingUnhealthyFlushesEveryThreadsTrace) {
  global_.options = kTraceScopes;
  GThread* thread = global_.GetThread(true);
  GTraceModule scope(thread->GetTracer(), "Request::Run");
  // The name carries the thread id in hex: id 255 gives tmp_FF_0.trc.
  const std::string trace = dir_ / GStr::Format("tmp_%lX_0.trc", platform::CurrentThreadId()).str();
  EXPECT_EQ(ReadFile(trace), "");  // still in the file's buffer
  global_.MarkUnhealthy(nullptr);
  // The scope is still open here, so the file has its entry line and no line for leaving it.
  EXPECT_EQ(ReadFile(trace), "+Request::Run\n");
}

TEST_F(HealthTest, ARequestHoldsTheRestartLockAndSetsTheClock) {
  TestHost host("/a.zml");
  // The clock moves 90 s after the application object was built, so a time taken at construction
  // would not pass the comparison in the handler.
  clock_.AdvanceMs(90000);
  global_.on_main = [&](FakeThreadRequest&) {
    // A wait of 0 makes this a single try, which fails as long as the request holds the lock.
    GRWLock::GWriteLock restart(GGlobalTestAccess::RestartLock(global_), 0);
    EXPECT_FALSE(restart.IsLocked());
    EXPECT_EQ(global_.GetClock(), clock_.NowSeconds());
    return HSE_STATUS_SUCCESS_AND_KEEP_CONN;
  };
  EXPECT_EQ(global_.ProcessRequest(host.ecb()), HSE_STATUS_SUCCESS_AND_KEEP_CONN);
  GRWLock::GWriteLock restart(GGlobalTestAccess::RestartLock(global_), 0);
  EXPECT_TRUE(restart.IsLocked());
}

TEST_F(HealthTest, SleepingDoesNotCountTheThreadAsActive) {
  global_.AddActiveCount(1);
  global_.Sleep(0);
  // Adding 0 reads the count without changing it. Sleep must leave it as it was, here at 1.
  EXPECT_EQ(global_.AddActiveCount(0), 1);
}

// Faults on purpose. The undefined-behaviour sanitizer would stop at the store
// before the processor does, so it is told to look away here.
__attribute__((no_sanitize("undefined"))) void WriteThroughNull() {
  // The target is volatile so that the compiler may not drop the store as having no effect.
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

// The child process faults inside an engine thread; the parent reads what it
// left behind.
TEST_F(HealthTest, ANullDereferenceInAnEngineThreadLeavesW021AndAFlushedTrace) {
  global_.options = kTraceScopes;
  EXPECT_EXIT(
      {
        std::thread([&] {
          GThread* thread = global_.GetThread(true);
          // The signal ends the child without running destructors, so this scope's entry line
          // reaches the file only if the fault handling flushes the trace.
          GTraceModule scope(thread->GetTracer(), "Engine::Crash");
          WriteThroughNull();
        }).join();
      },
      testing::KilledBySignal(SIGSEGV), "Fatal W021: Microsoft Exception detected");

  const std::string log = ErrorLog();
  EXPECT_NE(log.find("Got Microsoft Exception 0xC0000005 at address 0x"), std::string::npos) << log;
  EXPECT_NE(log.find("Additional parameters are: 0x0001, 0x0000\n"), std::string::npos) << log;
  int traces = 0;
  // The faulting thread's id is known only in the child, so the parent finds the trace by its
  // extension.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    if (entry.path().extension() != ".trc") continue;
    ++traces;
    EXPECT_EQ(ReadFile(entry.path()), "+Engine::Crash\n");
  }
  EXPECT_EQ(traces, 1);
}

}  // namespace
