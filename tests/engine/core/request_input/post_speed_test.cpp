/*
 * Drives PostSpeedCheck with a fake clock and checks when a slow sender is stopped with W035. A
 * helper plays a sender of constant rate, one piece per second, and reports the second of the
 * stop; the tests compare that second for several rates and minimum speeds. The last test sends
 * one large piece and then stalls, to show that earlier speed counts for a while.
 */
#include "engine/core/request_input/post_speed.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/fakes/fake_clock.h"
#include "tests/fakes/raised_error.h"

namespace {

ParamLookup MinSpeed(const char* text) {
  // The lambda keeps only the pointer, so the text must outlive the lookup; the tests pass
  // literals. A null text makes the parameter missing, which selects the default minimum.
  return [text](const char* name) -> refptr<ZenItem> {
    if (text == nullptr || strcmp(name, "min_post_speed") != 0) return nullptr;
    return new ZenItem(text);
  };
}

// Sends `per_second` bytes each second for `seconds` seconds (after a first
// piece of the same size) and answers the second in which W035 came, or -1.
int SecondStopped(PostSpeedCheck& check, FakeClock& clock, uint32_t per_second, int seconds, const ParamLookup& params,
                  std::unique_ptr<GFatalExc>* raised = nullptr) {
  // The first piece goes in before the clock moves and outside CatchRaised, so an error at that
  // point would fail the test instead of counting as a stop.
  uint32_t got = per_second;
  check.Check(per_second, got, 1000000, params);
  for (int second = 1; second <= seconds; ++second) {
    clock.AdvanceMs(1000);
    got += per_second;
    std::unique_ptr<GFatalExc> error = CatchRaised([&] { check.Check(per_second, got, 1000000, params); });
    if (error) {
      if (raised) *raised = std::move(error);
      return second;
    }
  }
  return -1;
}

TEST(PostInputSpeed, StopsASlowSenderAfterTenSeconds) {
  FakeClock clock;
  ScopedClock use(clock);
  PostSpeedCheck check;
  std::unique_ptr<GFatalExc> raised;
  // Stopped in second 11, the sender has delivered the first 400 bytes and 11 more pieces: 12 *
  // 400 = 4800, the "got" expected below.
  EXPECT_EQ(SecondStopped(check, clock, 400, 60, MinSpeed(nullptr), &raised), 11);
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "W035");
  EXPECT_EQ(RaisedAttr(*raised, "got"), "4800");
  EXPECT_EQ(RaisedAttr(*raised, "expected"), "1000000");
  EXPECT_EQ(RaisedAttr(*raised, "min_post_speed"), "500.0");
  EXPECT_LT(std::stod(RaisedAttr(*raised, "post_speed")), 500);
}

TEST(PostInputSpeed, SenderAboveTheMinimumIsNeverStopped) {
  // A sender at exactly the minimum (500) goes on. With a minimum of 0 or below even a silent
  // sender is never stopped, as no speed is lower than 0.
  const struct {
    uint32_t per_second;
    const char* min_speed;
    int stopped;
  } cases[] = {{600, nullptr, -1}, {500, nullptr, -1}, {400, nullptr, 11}, {90, "100", 11}, {110, "100", -1},
               {0, "0", -1},       {0, "-3", -1},      {0, nullptr, 11}};
  for (const auto& c : cases) {
    FakeClock clock;
    ScopedClock use(clock);
    PostSpeedCheck check;
    EXPECT_EQ(SecondStopped(check, clock, c.per_second, 60, MinSpeed(c.min_speed)), c.stopped)
        << c.per_second << " B/s, min " << (c.min_speed ? c.min_speed : "(default)");
  }
}

TEST(PostInputSpeed, AFastStartCarriesALaterStallForAWhile) {
  FakeClock clock;
  ScopedClock use(clock);
  PostSpeedCheck check;
  EXPECT_GT(check.Check(48000, 48000, 1000000, MinSpeed(nullptr)), 500);
  int stopped = -1;
  for (int second = 1; second <= 60 && stopped < 0; ++second) {
    clock.AdvanceMs(1000);
    if (CatchRaised([&] { check.Check(0, 48000, 1000000, MinSpeed(nullptr)); })) stopped = second;
  }
  // 4800 B/s decays below 500 B/s after about 23 s; ten more and it stops.
  EXPECT_GE(stopped, 30);
  EXPECT_LE(stopped, 36);
}

}  // namespace
