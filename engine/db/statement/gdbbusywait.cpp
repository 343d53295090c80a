/*
 * Paces the repeated polling of one running call: each step either spins or sleeps, and a long
 * wait may cancel the statement before it sleeps.
 */
#include "engine/db/statement/gdbbusywait.h"

#include <cstdlib>

#include "engine/db/statement/db_thread.h"
#include "engine/db/statement/db_wait_timer.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

constexpr int kDefaultLimitMs = 15;
constexpr int64_t kSpinNanos = 100000;
constexpr double kClientCheckAfterMs = 500;

// Later tests overwrite earlier ones, so they must stay in ascending order: 1500 ms sets 1, then
// 20, then 200. Up to 20 ms the current value is kept.
int SleepAfter(double elapsed_ms, int current) {
  int sleep = current;
  if (elapsed_ms > 20) sleep = 1;
  if (elapsed_ms > 100) sleep = 20;
  if (elapsed_ms > 1000) sleep = 200;
  if (elapsed_ms > 10000) sleep = 500;
  return sleep;
}

}  // namespace

GDBBusyWait::GDBBusyWait(GDBStmt& stmt, DBThread& thread, DBWaitTimer& timer)
    : stmt_(stmt), thread_(thread), timer_(timer), start_(timer.NowNanos()) {}

double GDBBusyWait::ElapsedMs() const { return static_cast<double>(timer_.NowNanos() - start_) / 1e6; }

void GDBBusyWait::Step() {
  // Negative means not read yet. Text that atoi finds no number in gives 0, which skips the
  // spinning altogether.
  if (limit_ms_ < 0) {
    const GStr limit = thread_.GetParam("db_max_busywait");
    limit_ms_ = limit.IsEmpty() ? kDefaultLimitMs : std::atoi(limit.c_str());
  }
  const double elapsed = ElapsedMs();
  if (elapsed < limit_ms_) {
    timer_.Spin(kSpinNanos);
    return;
  }
  if (elapsed > kClientCheckAfterMs && thread_.IsRequestGone()) {
    TraceLine("Request is no longer active - cancelling statement");
    stmt_.Cancel();
  }
  timer_.Sleep(sleep_ms_);
  // Takes effect at the next step; this one slept for the length chosen before.
  sleep_ms_ = SleepAfter(elapsed, sleep_ms_);
}
