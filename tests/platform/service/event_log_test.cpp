/*
 * Runs an event source against a fake syslog receiver under a fixed clock and compares whole
 * datagrams, then points it at a path that does not exist and checks the failure results.
 */
#include "platform/service/event_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/base/last_error.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/syslog_receiver.h"

namespace {

TEST(EventLogTest, SendsOneRfc3164DatagramPerEvent) {
  // Pins the time zone so that the expected hour does not depend on the machine; tzset makes the C
  // library read the new TZ.
  setenv("TZ", "UTC", 1);
  tzset();
  FakeClock clock(2026, 3, 5, 7, 8, 9);
  ScopedClock use(clock);
  SyslogReceiver syslog;
  platform::EventSource source;
  ASSERT_TRUE(source.Register("Strovane"));
  // A priority is facility times 8 plus severity: for the daemon facility, 3, an error is 3*8+3 =
  // 27, a warning 28 and information 30.
  const struct {
    uint16_t type;
    const char* priority;
  } cases[] = {{platform::kEventError, "<27>"}, {platform::kEventWarning, "<28>"}, {platform::kEventInformation, "<30>"}};
  for (const auto& c : cases) ASSERT_TRUE(source.Report(c.type, "caf\xC3\xA9 line"));
  EXPECT_TRUE(source.Deregister());
  const auto messages = syslog.Messages();
  ASSERT_EQ(messages.size(), 3u);
  // RFC 3164 pads a one-digit day with a space, hence the two spaces before the 5.
  const std::string rest = "Mar  5 07:08:09 Strovane[" + std::to_string(getpid()) + "]: caf\xC3\xA9 line";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(messages[i], cases[i].priority + rest);
}

TEST(EventLogTest, FailuresSetTheLastError) {
  platform::SetSyslogPath("/nonexistent/log");
  platform::EventSource source;
  EXPECT_FALSE(source.Register("Strovane"));
  // Read straight after Register, before the later failing calls can set another code.
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
  EXPECT_FALSE(source.Report(platform::kEventError, "x"));
  EXPECT_FALSE(source.Deregister());
  platform::SetSyslogPath("");
  EXPECT_EQ(platform::SyslogPath(), "/dev/log");
}

}  // namespace
