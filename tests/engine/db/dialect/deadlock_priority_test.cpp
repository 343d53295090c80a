/*
 * Tries the three level names in mixed case, whole numbers on both sides of the limits -10 and 10,
 * and text with blanks, decimals or trailing SQL, which must be refused because the whole text has
 * to match.
 */
#include "engine/db/dialect/deadlock_priority.h"

#include <gtest/gtest.h>

namespace {

TEST(DeadlockPriority, OnlyTheNamedLevelsAndSmallNumbersPass) {
  const struct {
    const char* priority;
    bool valid;
  } cases[] = {
      {"LOW", true},     {"normal", true},  {"High", true},   {"0", true},       {"-10", true},
      {"10", true},      {"+5", true},      {"-11", false},   {"11", false},     {"100", false},
      {"", false},       {"-", false},      {" LOW", false},  {"LOW;", false},   {"1 OR 1=1", false},
      {"LOW; DROP TABLE t", false},         {"@p", false},    {"5.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidDeadlockPriority(GStr(c.priority)), c.valid) << c.priority;
}

}  // namespace
