/*
 * Checks 2000 new session tokens for length, alphabet and repeats, then matches a fixed token
 * against near misses: upper case, one character too few or too many, a changed first or last
 * character, and an empty string.
 */
#include "engine/core/session/session_token.h"

#include <gtest/gtest.h>

#include <set>

TEST(SessionsToken, FifteenLowerHexCharactersNeverRepeated) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string token = NewSessionToken();
    ASSERT_EQ(token.size(), kSessionTokenLength);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    // insert reports false for a token already in the set.
    EXPECT_TRUE(seen.insert(token).second) << token;
  }
}

TEST(SessionsToken, MatchIgnoresCaseButNotLengthOrContent) {
  struct Case {
    const char* given;
    bool matches;
  } cases[] = {
      {"0a1b2c3d4e5f607", true},  {"0A1B2C3D4E5F607", true},   {"0a1b2c3d4e5f60", false},
      {"0a1b2c3d4e5f6070", false}, {"0a1b2c3d4e5f608", false}, {"", false},
      {"1a1b2c3d4e5f607", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TokensMatch(c.given, "0a1b2c3d4e5f607"), c.matches) << c.given;
}
