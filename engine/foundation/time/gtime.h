// GTime: a 64-bit time value (seconds since 1970-01-01 UTC) formatted in local
// time with strftime; used for log file names and short time stamps.
//
// The local broken-down time is computed on the first Format after the time
// was set (the stale flag) and reused after. A value is not synchronised: one
// GTime must not be used by two threads at once.
#pragma once

#include <cstdint>
#include <ctime>

#include "engine/foundation/text/gstr.h"

class GTime {
 public:
  static constexpr int64_t kInvalid = -1;
  static constexpr int kFormatBufferSize = 4096;

  // Now, from platform::CurrentClock().
  GTime();
  // The given time; 0 gives the invalid value -1.
  explicit GTime(int64_t time);

  int64_t GetTime() const { return time_; }
  // Sets the time (0 gives the invalid value) and marks the local time stale.
  void SetTime(int64_t time);

  // strftime of the local time into at most 4095 characters; "" for a time
  // that is not above 0, for a pattern whose result does not fit, and for a
  // time the calendar cannot show.
  GStr Format(const char* pattern);

 private:
  int64_t time_;
  bool stale_ = true;
  tm local_{};
};
