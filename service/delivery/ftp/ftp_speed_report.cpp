/*
 * Logs the speed of a long upload and the time it still needs, first after more than 10 s and then
 * at gaps of more than 30 s. It has no timer: a line can appear only when Progress is called after
 * a piece.
 */
#include "service/delivery/ftp/ftp_speed_report.h"

#include "platform/time/clock.h"
#include "service/log/service_log.h"

namespace {

constexpr uint64_t kFirstReportMs = 10000;
constexpr uint64_t kLaterReportsMs = 30000;

}  // namespace

GFtpSpeedReport::GFtpSpeedReport(int64_t total)
    : total_(total), last_ms_(platform::CurrentClock().MonotonicMs()), interval_ms_(kFirstReportMs) {}

void GFtpSpeedReport::Progress(int64_t sent) {
  const uint64_t now = platform::CurrentClock().MonotonicMs();
  const uint64_t elapsed = now - last_ms_;
  // Requiring new bytes also keeps the speed above zero for the division below.
  if (elapsed <= interval_ms_ || sent <= last_sent_) return;
  // This is the speed since the last report, not since the start: 2048000 bytes in 20000 ms are
  // 102400 bytes per second, logged as 100.0 kB/sec, and 1024000 remaining bytes give 10 seconds.
  const double bytes_per_second = static_cast<double>(sent - last_sent_) * 1000.0 / static_cast<double>(elapsed);
  log_message(kLogConnection, "FTP transfer speed is %.1lf kB/sec - estimated %.0lf seconds left",
              bytes_per_second / 1024.0, static_cast<double>(total_ - sent) / bytes_per_second);
  last_ms_ = now;
  last_sent_ = sent;
  interval_ms_ = kLaterReportsMs;
}
