// A wait timer (DBWaitTimer) on a fake clock: spins and sleeps move the
// clock instead of taking time, and each is recorded with the time at which
// it began.
//
//   FakeDBWaitTimer timer;
//   ScopedDBWaitTimer use(timer);
//   ... a call that answers SQL_STILL_EXECUTING 400 times ...
//   timer.Pauses()   // {ms since the timer began, spin or sleep, ms asked}, in order
//
// A sleep of 0 ms (letting other threads run) moves the clock 0.05 ms.
// Header only, as it needs the database layer.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "engine/db/statement/db_wait_timer.h"
#include "tests/fakes/scoped_install.h"

class FakeDBWaitTimer : public DBWaitTimer {
 public:
  struct Pause {
    double at_ms;
    bool spin;
    double ms;
  };

  int64_t NowNanos() override { return now_.load(); }
  void Spin(int64_t nanos) override { Record(true, static_cast<double>(nanos) / 1e6, nanos); }
  void Sleep(int milliseconds) override {
    Record(false, milliseconds, milliseconds > 0 ? static_cast<int64_t>(milliseconds) * 1000000 : kYieldNanos);
  }
  void AdvanceMs(double ms) { now_.fetch_add(static_cast<int64_t>(ms * 1e6)); }
  // Milliseconds since the timer was made.
  double NowMs() const { return static_cast<double>(now_.load()) / 1e6 - kStartMs; }

  std::vector<Pause> Pauses() {
    std::lock_guard<std::mutex> hold(lock_);
    return pauses_;
  }

 private:
  static constexpr int64_t kYieldNanos = 50000;

  // A pause asked for `ms`, which moves the clock `nanos`.
  void Record(bool spin, double ms, int64_t nanos) {
    std::lock_guard<std::mutex> hold(lock_);
    pauses_.push_back({NowMs(), spin, ms});
    now_.fetch_add(nanos);
  }

  static constexpr double kStartMs = 1000;
  std::atomic<int64_t> now_{static_cast<int64_t>(kStartMs * 1e6)};
  std::mutex lock_;
  std::vector<Pause> pauses_;
};

using ScopedDBWaitTimer = ScopedInstall<DBWaitTimer, SetDBWaitTimer>;
