/*
 * Keeps one decaying rate, brought up to date only when Add is called; between calls the stored
 * value stands still.
 */
#include "engine/core/stats/rate_entry.h"

#include <algorithm>
#include <cmath>

#include "platform/time/clock.h"

namespace {

// Stands in for an interval of 0, which would make the spread in Add 0 / 0.
constexpr double kShortestInterval = 0.000000001;

uint64_t NowMs() { return platform::CurrentClock().MonotonicMs(); }

}  // namespace

RateEntry::RateEntry(const GStr& key) : RateEntry(key, GStr(), GStr(), kDefaultPeriod, 0) {}

RateEntry::RateEntry(const GStr& key, const GStr& context, const GStr& name, int32_t period, double first_value)
    : key_(key),
      context_(context),
      name_(name),
      period_(std::max<int32_t>(period, 1)),
      last_update_ms_(NowMs()),
      rate_(first_value >= 0 ? first_value : 0) {}

double RateEntry::Add(double value) {
  const uint64_t now = NowMs();
  double dt = static_cast<double>(now - last_update_ms_) / 1000.0;
  if (dt <= 0) dt = kShortestInterval;
  last_update_ms_ = now;
  const double t = dt / period_;
  // (1 - e^-t) / t, exact also for the tiny t of events close together.
  const double spread = -std::expm1(-t) / t;
  // With period 10, 10 seconds passed, value 5 and old rate 2, t is 1: 0.632 * 5 + 0.368 * 2 =
  // about 3.90.
  const double rate = value >= 0 ? spread * value + std::exp(-t) * GetRate() : 0;
  rate_.store(rate, std::memory_order_relaxed);
  return rate;
}
