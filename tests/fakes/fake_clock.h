// A clock that tests set by hand, and a guard that installs it for one test.
//
//   FakeClock clock(2026, 12, 10, 19, 45, 10);  // or FakeClock clock(micros)
//   ScopedClock use(clock);                     // CurrentClock() is now `clock`
//   clock.AdvanceMs(5000);                      // wall and monotonic move together
//
// Readings and changes are atomic, so threads under test may read it while the
// test moves it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/time/clock.h"

class FakeClock final : public platform::Clock {
 public:
  explicit FakeClock(int64_t now_micros = 0, uint64_t monotonic_ms = 1000)
      : now_micros_(now_micros), monotonic_ms_(monotonic_ms) {}
  // A UTC calendar time (proleptic Gregorian), plus microseconds.
  FakeClock(int year, int month, int day, int hour, int minute, int second, int micros = 0)
      : FakeClock(UtcMicros(year, month, day, hour, minute, second, micros)) {}

  int64_t NowMicros() const override { return now_micros_.load(); }
  uint64_t MonotonicMs() const override { return monotonic_ms_.load(); }

  // Sets the wall clock only: a wall clock may jump, the monotonic one does not.
  void SetNowMicros(int64_t micros) { now_micros_.store(micros); }
  // Moves both clocks forward.
  void AdvanceMs(uint64_t ms) {
    now_micros_.fetch_add(static_cast<int64_t>(ms) * 1000);
    monotonic_ms_.fetch_add(ms);
  }

  static int64_t UtcMicros(int year, int month, int day, int hour, int minute, int second,
                           int micros = 0) {
    // Days from civil (H. Hinnant's algorithm).
    int y = month <= 2 ? year - 1 : year;
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
    return ((days * 86400 + hour * 3600 + minute * 60 + second) * 1000000) + micros;
  }

 private:
  std::atomic<int64_t> now_micros_;
  std::atomic<uint64_t> monotonic_ms_;
};

// Installs a clock for its own lifetime and then returns to the one before.
class ScopedClock {
 public:
  explicit ScopedClock(platform::Clock& clock) : previous_(&platform::CurrentClock()) {
    platform::SetClock(&clock);
  }
  ~ScopedClock() {
    platform::SetClock(previous_ == &platform::SystemClock() ? nullptr : previous_);
  }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  platform::Clock* previous_;
};
