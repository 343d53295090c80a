// RateEntry: a number of events per period, smoothed exponentially over time.
//
// Adding v after dt seconds (t = dt / period, c = e^-t) gives
//   rate = (1 - c) * v / t + c * rate,
// the events of the last dt spread over the period, the old rate weighted
// down by e^(-dt/period). Adding 0 reads the rate decayed to now. A negative
// value sets the rate to 0. Intervals come from the monotonic clock
// (platform::CurrentClock), so a change of the time of day neither ages nor
// revives rates; an interval of 0 counts as 1 ns.
//
// Counted (refptr). Add is not synchronised: an entry of the Rates table is
// changed under the table's lock, a stand-alone entry by its one owner; the
// rate may be read from any thread at any time.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"

class RateEntry : public RefBase_TS {
 public:
  static constexpr int32_t kDefaultPeriod = 10;

  // Context and name empty, the default period, rate 0.
  explicit RateEntry(const GStr& key);
  // The first value as its rate (0 when negative). A period below 1 second
  // counts as 1.
  RateEntry(const GStr& key, const GStr& context, const GStr& name, int32_t period, double first_value);

  // Adds `value` now; the new rate.
  double Add(double value);

  const GStr& GetKey() const { return key_; }
  const GStr& GetContext() const { return context_; }
  const GStr& GetName() const { return name_; }
  int32_t GetPeriod() const { return period_; }
  double GetRate() const { return rate_.load(std::memory_order_relaxed); }

 private:
  GStr key_;
  GStr context_;
  GStr name_;
  int32_t period_;
  uint64_t last_update_ms_;
  std::atomic<double> rate_;
};
