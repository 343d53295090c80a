/*
 * The constructors pass through SetTime, so a new value starts stale and its first Format with a
 * valid time converts it before strftime runs.
 */
#include "engine/foundation/time/gtime.h"

#include "platform/time/clock.h"
#include "platform/time/local_time.h"

GTime::GTime() : GTime(platform::CurrentClock().NowSeconds()) {}

GTime::GTime(int64_t time) { SetTime(time); }

void GTime::SetTime(int64_t time) {
  time_ = time == 0 ? kInvalid : time;
  stale_ = true;
}

GStr GTime::Format(const char* pattern) {
  if (time_ <= 0 || pattern == nullptr) return GStr();
  if (stale_) {
    // A failed conversion leaves the flag set, so the next Format tries again.
    if (!platform::LocalTime(time_, &local_)) return GStr();
    stale_ = false;
  }
  char buffer[kFormatBufferSize];
  size_t length = strftime(buffer, sizeof buffer, pattern, &local_);
  return GStr(buffer, static_cast<int>(length));
}
