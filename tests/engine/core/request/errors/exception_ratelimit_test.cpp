// Repeated errors slow their requests down and feed the abuse rates.
#include "engine/core/request/errors/exception_ratelimit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Raises S004 `times` times for `login` from the client "10.0.0.1"; the
// sleeps of the last one.
std::vector<uint32_t> RaiseTimes(Rates& rates, int times, const char* login) {
  std::vector<uint32_t> slept;
  ExceptionRateLimit limit(rates, [&slept](uint32_t ms) { slept.push_back(ms); });
  refptr<GErrMsg> error = new GErrMsg('S', 4);
  for (int i = 0; i < times; ++i) {
    slept.clear();
    limit.Apply(*error, login, "10.0.0.1", 60, nullptr);
  }
  return slept;
}

TEST(ExceptionRateLimit, RepeatedErrorsCostASecondForTheCodeAndTheExcessPerSubject) {
  struct Case {
    int times;
    const char* login;
    std::vector<uint32_t> low;  // each sleep lies within [low, high]
    std::vector<uint32_t> high;
  };
  const Case cases[] = {
      {5, "", {}, {}},
      {6, "", {1000, 990}, {1000, 1000}},
      {5, "anna", {}, {}},
      {6, "anna", {1000, 990, 990}, {1000, 1000, 1000}},
      // Far above the limit: each subject costs at most 2.5 s.
      {20, "anna", {1000, 2500, 2500}, {1000, 2500, 2500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.times << " errors, login '" << c.login << "'");
    Rates rates;
    const std::vector<uint32_t> slept = RaiseTimes(rates, c.times, c.login);
    ASSERT_EQ(slept.size(), c.low.size());
    for (size_t i = 0; i < slept.size(); ++i) {
      EXPECT_GE(slept[i], c.low[i]) << i;
      EXPECT_LE(slept[i], c.high[i]) << i;
    }
  }
}

TEST(ExceptionRateLimit, ErrorsFeedTheAbuseRatesOfClientAndLogin) {
  Rates rates;
  EXPECT_LT(ExceptionRateLimit::AbuseRate(rates, "hostname=10.0.0.1", 60), 0);
  RaiseTimes(rates, 3, "anna");
  EXPECT_NEAR(ExceptionRateLimit::AbuseRate(rates, "hostname=10.0.0.1", 60), 3, 0.01);
  EXPECT_NEAR(ExceptionRateLimit::AbuseRate(rates, "login=anna", 60), 3, 0.01);
  // Reading neither adds nor creates.
  EXPECT_NEAR(ExceptionRateLimit::AbuseRate(rates, "hostname=10.0.0.1", 60), 3, 0.01);
  EXPECT_LT(ExceptionRateLimit::AbuseRate(rates, "hostname=10.0.0.2", 60), 0);
}

}  // namespace
