#include "service/delivery/ftp/ftp_speed_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_clock.h"
#include "tests/fakes/log_capture.h"

namespace {

TEST(FtpSpeedReportTest, FirstAfterTenSecondsThenEveryThirtyWhileBytesFlow) {
  FakeClock clock;
  ScopedClock use(clock);
  ClearLoggedMessages();
  constexpr int64_t kTotal = 10 * 1024 * 1024;
  GFtpSpeedReport report(kTotal);

  clock.AdvanceMs(10000);
  report.Progress(2000000);  // 10 s exactly: not yet
  clock.AdvanceMs(2800);
  report.Progress(2621440);  // 2.5 MiB in 12.8 s: 200 kB/s, 7.5 MiB left
  clock.AdvanceMs(30000);
  report.Progress(4000000);  // 30 s exactly since the last report: not yet
  clock.AdvanceMs(10000);
  report.Progress(6717440);  // 4096000 bytes in 40 s since the last report: 100 kB/s
  clock.AdvanceMs(40000);
  report.Progress(6717440);  // nothing sent since: no report

  const std::vector<std::string> expected = {
      "FTP transfer speed is 200.0 kB/sec - estimated 38 seconds left",
      "FTP transfer speed is 100.0 kB/sec - estimated 37 seconds left",
  };
  EXPECT_EQ(LoggedMessages(), expected);
}

TEST(FtpSpeedReportTest, AShortUploadIsNeverReported) {
  FakeClock clock;
  ScopedClock use(clock);
  ClearLoggedMessages();
  GFtpSpeedReport report(100);
  clock.AdvanceMs(9999);
  report.Progress(100);
  EXPECT_TRUE(LoggedMessages().empty());
}

}  // namespace
