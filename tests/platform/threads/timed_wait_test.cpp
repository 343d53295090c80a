// Every timed wait keeps its whole budget although signals interrupt the
// waiting thread (no early end, no restart of the budget either).
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/threads/event.h"
#include "platform/threads/mutex.h"
#include "platform/threads/semaphore.h"
#include "tests/platform/threads/sync_test_threads.h"

namespace {

using platform::Deadline;
using platform::WaitResult;

std::atomic<int> signals_seen{0};
void CountSignal(int) { ++signals_seen; }

// Installs a handler without SA_RESTART, so interrupted calls see EINTR.
class SignalHandler {
 public:
  SignalHandler() {
    struct sigaction action = {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous_);
  }
  ~SignalHandler() { sigaction(SIGUSR1, &previous_, nullptr); }

 private:
  struct sigaction previous_;
};

// Sends SIGUSR1 to the thread that makes it every few milliseconds, from a
// kernel timer: the signals reach that thread's wait however the machine
// schedules the other threads.
class SignalTimer {
 public:
  SignalTimer() {
    sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGUSR1;
    event._sigev_un._tid = gettid();
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    created_ = true;
    constexpr long kEveryNs = 5'000'000;
    const itimerspec every = {{0, kEveryNs}, {0, kEveryNs}};
    armed_ = timer_settime(timer_, 0, &every, nullptr) == 0;
  }
  ~SignalTimer() {
    if (created_) timer_delete(timer_);
  }
  SignalTimer(const SignalTimer&) = delete;
  SignalTimer& operator=(const SignalTimer&) = delete;

  bool armed() const { return armed_; }

 private:
  timer_t timer_{};
  bool created_ = false;
  bool armed_ = false;
};

constexpr uint32_t kBudgetMs = 200;

// Runs `wait` while the thread is sent a signal every few milliseconds; the
// wait must time out, and not before its budget.
void ExpectFullBudgetUnderSignals(const std::function<WaitResult()>& wait) {
  SignalHandler handler;
  signals_seen = 0;
  WaitResult result = WaitResult::kFailed;
  std::chrono::milliseconds took{};
  {
    SignalTimer signals;
    ASSERT_TRUE(signals.armed());
    took = TimeOf([&] { result = wait(); });
  }
  EXPECT_EQ(result, WaitResult::kTimeout);
  EXPECT_GE(took.count(), kBudgetMs);
  EXPECT_GT(signals_seen.load(), 0);
}

TEST(TimedWait, EventWaitKeepsItsBudgetUnderSignals) {
  auto event = platform::Event::Create(platform::Event::ResetMode::kAuto, false);
  ASSERT_TRUE(event);
  ExpectFullBudgetUnderSignals([&] { return event->Wait(Deadline(kBudgetMs)); });
}

TEST(TimedWait, SemaphoreWaitKeepsItsBudgetUnderSignals) {
  platform::Semaphore semaphore(0, 1);
  ExpectFullBudgetUnderSignals([&] { return semaphore.Wait(Deadline(kBudgetMs)); });
}

TEST(TimedWait, MutexWaitKeepsItsBudgetUnderSignals) {
  platform::Mutex mutex;
  HoldingThread holder([&] { mutex.Wait(Deadline(platform::kInfinite)); }, [&] { mutex.Release(); });
  ExpectFullBudgetUnderSignals([&] { return mutex.Wait(Deadline(kBudgetMs)); });
}

}  // namespace
