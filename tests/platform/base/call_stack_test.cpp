/*
 * Checks that the captured call stack is newline-terminated text naming the test program, and that
 * passing 1 shortens it.
 */
#include "platform/base/call_stack.h"

#include <gtest/gtest.h>

namespace {

TEST(CallStack, OneFrameALineNamingTheProgram) {
  std::string text = platform::CallStackText();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find("call_stack_test"), std::string::npos) << text;
  EXPECT_GT(platform::CallStackText().size(), platform::CallStackText(1).size());
}

}  // namespace
