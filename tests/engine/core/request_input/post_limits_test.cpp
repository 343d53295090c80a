/*
 * Tables of parameter texts pin how the body size limit, the urlencoded limit and the minimum post
 * speed are read. A missing parameter gives a default in all three. Present but odd texts are
 * where the three differ.
 */
#include "engine/core/request_input/post_limits.h"

#include <gtest/gtest.h>

namespace {

struct LimitCase {
  const char* text;  // null: the parameter is missing
  uint32_t limit;
};

TEST(PostInputLimits, MaxPostDataReadsNumberAndUnitIn32Bits) {
  // The product is kept in 32 bits and a 0 gives the default: 4g is 4 * 2^30 = 2^32, which wraps
  // to 0 and so to 10485760, while 5g wraps to 2^30.
  const LimitCase cases[] = {
      {nullptr, 10485760}, {"20m", 20971520}, {"20M", 20971520}, {"512k", 524288},  {"1g", 1073741824},
      {"4g", 10485760},    {"5g", 1073741824}, {"x", 10485760},  {"0", 10485760},   {"", 10485760},
      {"1000", 1000},      {" 7 k", 7},        {"3q", 3},        {"-1", 4294967295u}, {"4294967297", 1},
  };
  for (const LimitCase& c : cases) {
    EXPECT_EQ(PostDataLimit(c.text), c.limit) << (c.text ? c.text : "(missing)");
  }
}

TEST(PostInputLimits, UrlencodedLimitCountsEveryPresentParameter) {
  EXPECT_EQ(UrlencodedLimit(nullptr), 65536u);
  // Here a 0 stays 0, also for text without a number; only the null item gives 65536.
  const LimitCase cases[] = {{"0", 0}, {"100", 100}, {"text", 0}, {"12abc", 12}, {"-1", 4294967295u}};
  for (const LimitCase& c : cases) {
    ZenItem parameter(c.text);
    EXPECT_EQ(UrlencodedLimit(&parameter), c.limit) << c.text;
  }
}

TEST(PostInputLimits, MinPostSpeedIsNeverNegative) {
  EXPECT_EQ(MinPostSpeed(nullptr), 500);
  const struct {
    const char* text;
    double speed;
  } cases[] = {{"", 500}, {"100", 100}, {"-5", 0}, {"0", 0}, {"2.5", 2.5}};
  for (const auto& c : cases) {
    ZenItem parameter(c.text);
    EXPECT_EQ(MinPostSpeed(&parameter), c.speed) << c.text;
  }
}

}  // namespace
