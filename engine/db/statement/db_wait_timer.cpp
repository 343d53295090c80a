/*
 * Supplies the real clock and pauses for statement waits, plus one process-wide slot through which
 * a substitute can be installed. The slot is a bare pointer, so the installer keeps ownership of
 * the timer.
 */
#include "engine/db/statement/db_wait_timer.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/time/clock.h"

namespace {

class SystemWaitTimer final : public DBWaitTimer {
 public:
  // The machine's clock, never a test's: a spin needs time that moves.
  int64_t NowNanos() override { return platform::SystemClock().ElapsedNanos(); }
  void Spin(int64_t nanos) override {
    const int64_t end = NowNanos() + nanos;
    while (NowNanos() < end) {
    }
  }
  void Sleep(int milliseconds) override {
    if (milliseconds <= 0) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
  }
};

std::atomic<DBWaitTimer*> installed_timer{nullptr};

}  // namespace

DBWaitTimer& CurrentDBWaitTimer() {
  static SystemWaitTimer system_timer;
  // Pairs with the release store in SetDBWaitTimer: a thread that sees a new timer also sees what
  // was written to it before the installation.
  DBWaitTimer* timer = installed_timer.load(std::memory_order_acquire);
  return timer ? *timer : system_timer;
}

void SetDBWaitTimer(DBWaitTimer* timer) { installed_timer.store(timer, std::memory_order_release); }
