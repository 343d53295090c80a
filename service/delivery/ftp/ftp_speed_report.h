// The speed reports of a long FTP upload, at level 5 (connections):
//
//   "FTP transfer speed is %.1lf kB/sec - estimated %.0lf seconds left"
//
// The first once more than 10 s have passed since the upload began, then
// whenever more than 30 s have passed since the last report, each only when
// bytes were sent since the last one. The rate is that since the last report
// (or the start); the time left is what remains of the file at that rate.
// Times come from the monotonic clock of platform::CurrentClock().
#pragma once

#include <cstdint>

class GFtpSpeedReport {
 public:
  // An upload of `total` bytes begins now.
  explicit GFtpSpeedReport(int64_t total);

  // `sent` bytes of the file have been handed over so far.
  void Progress(int64_t sent);

 private:
  int64_t total_;
  uint64_t last_ms_;
  int64_t last_sent_ = 0;
  uint64_t interval_ms_;
};
