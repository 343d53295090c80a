// PostSpeedCheck: stops a client that sends its request body too slowly.
//
// The bytes of each piece go into a "POST speed" rate with a period of 10 s
// (RateEntry: bytes per period, smoothed exponentially); the speed is that
// rate per second. While it stays below "min_post_speed" (default 500 B/s)
// for more than 10000 ms of the monotonic clock, the check raises W035. The
// rate starts at the first piece's bytes or at the minimum's worth of a
// period, whichever is more: a sender is judged by what it sends, not by the
// average still warming up (a steady 600 B/s would otherwise read as less
// than 500 for its first 17 s). The check runs only when a piece arrives or
// a read times out: a client that sends nothing is left to the host's own
// time-out.
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/core/request_input/post_limits.h"
#include "engine/core/stats/rate_entry.h"

class PostSpeedCheck {
 public:
  static constexpr int32_t kPeriodSeconds = 10;
  static constexpr uint64_t kSlowLimitMs = 10000;

  // Adds `bytes` (the first call also reads "min_post_speed"); `got` and
  // `expected` are the body's bytes read and total, for W035. Returns the
  // speed in bytes per second.
  double Check(uint32_t bytes, uint32_t got, uint32_t expected, const ParamLookup& params);

 private:
  [[noreturn]] void RaiseTooSlow(double speed, uint32_t got, uint32_t expected) const;

  refptr<RateEntry> rate_;
  double min_speed_ = kDefaultMinPostSpeed;
  uint64_t last_good_ms_ = 0;
};
