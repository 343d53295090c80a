/*
 * Measures how fast a request body arrives and raises W035 once it has stayed too slow for too
 * long. The first call of Check sets up the rate and the minimum, and later calls add to that
 * rate.
 */
#include "engine/core/request_input/post_speed.h"

#include <algorithm>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/model/error_values.h"
#include "platform/time/clock.h"

namespace {

uint64_t NowMs() { return platform::CurrentClock().MonotonicMs(); }

refptr<ZenItem> Speed(double bytes_per_second) { return new ZenItem(bytes_per_second, 1); }

}  // namespace

double PostSpeedCheck::Check(uint32_t bytes, uint32_t got, uint32_t expected, const ParamLookup& params) {
  double speed;
  if (!rate_) {
    min_speed_ = MinPostSpeed(params ? params("min_post_speed").get() : nullptr);
    // With a minimum of 500, a first piece of 1000 bytes starts the rate at 5000 per period, which
    // is 500 per second and just passes.
    const double first = std::max<double>(bytes, min_speed_ * kPeriodSeconds);
    rate_ = new RateEntry("POST speed", GStr(), "POST speed", kPeriodSeconds, first);
    last_good_ms_ = NowMs();
    speed = rate_->GetRate() / kPeriodSeconds;
  } else {
    speed = rate_->Add(bytes) / kPeriodSeconds;
  }
  const uint64_t now = NowMs();
  if (speed >= min_speed_) {
    // One reading at the minimum restarts the whole slow time.
    last_good_ms_ = now;
  } else if (now - last_good_ms_ > kSlowLimitMs) {
    RaiseTooSlow(speed, got, expected);
  }
  return speed;
}

void PostSpeedCheck::RaiseTooSlow(double speed, uint32_t got, uint32_t expected) const {
  refptr<GErrMsg> error = new GErrMsg('W', 35);
  SetAttrItem(*error, "post_speed", Speed(speed));
  SetAttrItem(*error, "min_post_speed", Speed(min_speed_));
  error->SetAttrNumber("got", got);
  error->SetAttrNumber("expected", expected);
  throw new GFatalExc(error.get());
}
