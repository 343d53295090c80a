#include "engine/core/request_input/url_value_cut.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(AsyncPostUrlValueCut, NeverEndsInsideAnEscape) {
  const struct {
    const char* bytes;
    int taken;
  } cases[] = {
      {"abc", 3},    {"ab%", 2},     {"ab%4", 2},     {"ab%41", 5},   {"a%u", 1},    {"a%u0", 1},  {"a%u00", 1},
      {"a%u004", 1}, {"a%u0041", 7}, {"a%U004", 1},   {"%41%4", 3},   {"%", 0},      {"%4", 0},    {"a%%", 2},
      {"", 0},       {"a%zz", 4},    {"abcdef%", 6},  {"%u%41", 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlValueCutLength(c.bytes, static_cast<int>(strlen(c.bytes))), c.taken) << c.bytes;
  }
}

}  // namespace
