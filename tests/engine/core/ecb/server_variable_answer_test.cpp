/*
 * Takes AnswerServerVariable through a short buffer, a null buffer, an exact fit, an empty value
 * and a missing size pointer, checking the result, the last error and the size written back.
 */
#include "engine/core/ecb/server_variable_answer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/last_error.h"

namespace {

TEST(ServerVariableAnswer, CopiesWithItsNulOrAsksForTheSizeNeeded) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);

  DWORD size = 5;  // "hello" needs 6 with its NUL
  platform::SetLastError(0);
  EXPECT_FALSE(AnswerServerVariable("hello", buffer, &size));
  EXPECT_EQ(platform::GetLastError(), HSE_ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(buffer[0], 'x') << "a short buffer is left alone";

  size = 0;
  EXPECT_FALSE(AnswerServerVariable("hello", nullptr, &size));
  EXPECT_EQ(platform::GetLastError(), HSE_ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 6u);

  size = 6;
  ASSERT_TRUE(AnswerServerVariable("hello", buffer, &size));
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(size, 6u);

  // The size goes in as the room available and comes back as the bytes used: 8 in, 1 out for the
  // lone NUL.
  size = sizeof buffer;
  ASSERT_TRUE(AnswerServerVariable("", buffer, &size));
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(size, 1u);

  EXPECT_FALSE(AnswerServerVariable("hello", buffer, nullptr));
  EXPECT_EQ(platform::GetLastError(), HSE_ERROR_INVALID_PARAMETER);
}

}  // namespace
