/*
 * Checks that a header name becomes a variable name: HTTP_ in front, letters in upper case, each
 * hyphen an underscore.
 */
#include "engine/httpd/mapping/header_variable_name.h"

#include <gtest/gtest.h>

namespace {

TEST(HeaderVariableName, CapitalizesWithUnderscoresAfterHttp) {
  EXPECT_EQ(HeaderVariableName("User-Agent"), "HTTP_USER_AGENT");
  EXPECT_EQ(HeaderVariableName("accept-encoding"), "HTTP_ACCEPT_ENCODING");
  EXPECT_EQ(HeaderVariableName("X-Forwarded-For"), "HTTP_X_FORWARDED_FOR");
  EXPECT_EQ(HeaderVariableName("TE"), "HTTP_TE");
}

}  // namespace
