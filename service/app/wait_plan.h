// How long the main loop sleeps after a processing pass, and when it closes
// the service log.
//
// The wait runs until the earliest due file: at least 300 ms, at most 600 s,
// and 600 s when nothing is due. It is slept in slices of at most one second
// so that the loop looks at drives and the stop request at least once a
// second. The open log file is closed before a wait of more than 10 s and at
// the first wait after each full hour, so that a date pattern in its name
// moves on to its next file.
#pragma once

#include <cstdint>

inline constexpr int64_t kMinWaitMs = 300;
inline constexpr int64_t kMaxWaitMs = 600000;
inline constexpr int64_t kIdleWaitSeconds = 600;
inline constexpr int64_t kWaitSliceMs = 1000;
inline constexpr int64_t kCloseLogAfterWaitMs = 10000;

struct GWaitPlan {
  int64_t next = 0;            // the planned end: the earliest due time, or now + 600 s
  int64_t wait_ms = 0;         // the wait, 300 ms to 600 s
  int64_t slice_ms = 0;        // one slice of it: the wait, at most one second
  int64_t wake_time = 0;       // now + the whole seconds of the wait
  bool close_log = false;      // close the log file before waiting
  int64_t next_log_close = 0;  // the next log close time after this plan
};

// The next full hour after `now` (seconds since the epoch).
int64_t next_full_hour(int64_t now);

// The plan at `now` for the earliest due time `next_due` (0: nothing due),
// with the log file open or not and the log close time planned so far.
GWaitPlan plan_wait(int64_t now, int64_t next_due, bool log_open, int64_t next_log_close);
