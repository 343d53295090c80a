// Every timed wait keeps its whole budget although signals interrupt the
// waiting thread (no early end, no restart of the budget either).
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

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

constexpr uint32_t kBudgetMs = 200;

// Runs `wait` on a thread that is sent a signal every few milliseconds until
// it returns; the wait must time out, and not before its budget.
void ExpectFullBudgetUnderSignals(const std::function<WaitResult()>& wait) {
  SignalHandler handler;
  signals_seen = 0;
  std::atomic<bool> done{false};
  WaitResult result = WaitResult::kFailed;
  std::chrono::milliseconds took{};
  std::thread waiter([&] {
    took = TimeOf([&] { result = wait(); });
    done = true;
  });
  while (!done) {
    pthread_kill(waiter.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  waiter.join();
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
