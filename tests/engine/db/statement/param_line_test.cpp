/*
 * Checks the text that describes one statement parameter, from its number, data, length and
 * secrecy, and the rule by which a column's name alone makes its values secret.
 */
#include "engine/db/statement/param_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParamLine, EachValueNamesItselfInOneLine) {
  // The lengths lie on and just past the 30 characters shown: 30 appears whole, 31 leaves "1 char"
  // out and 32 leaves "2 chars", so both singular and plural are covered.
  const std::string thirty(30, 'a');
  const std::string thirty_one = thirty + "b";
  const std::string thirty_two = thirty + "bc";
  const struct {
    const char* data;
    SQLLEN length;
    bool secret;
    std::string line;
  } cases[] = {
      {nullptr, SQL_NULL_DATA, false, "\n-- param 4 is NULL"},
      {"x", SQL_NTS, false, "\n-- param 4 is 1 char: 'x'"},
      {"", SQL_NTS, false, "\n-- param 4 is 0 chars: ''"},
      {thirty.c_str(), SQL_NTS, false, "\n-- param 4 is 30 chars: '" + thirty + "'"},
      {thirty_one.c_str(), SQL_NTS, false, "\n-- param 4 is 31 chars: '" + thirty + "'(+1 char not shown)"},
      {thirty_two.c_str(), SQL_NTS, false, "\n-- param 4 is 32 chars: '" + thirty + "'(+2 chars not shown)"},
      {"\x01\x02", 2, false, "\n-- param 4 is 2 bytes of binary data"},
      {"Sesame99", SQL_NTS, true, "\n-- param 4 is (hidden)"},
      {"\x01\x02", 2, true, "\n-- param 4 is (hidden)"},
      {nullptr, SQL_NULL_DATA, true, "\n-- param 4 is NULL"},
  };
  // Secrecy hides the length and the kind of the data as well as the value, but a NULL is still
  // reported as NULL.
  for (const auto& c : cases) EXPECT_EQ(ParamLine(4, c.data, c.length, c.secret).str(), c.line);
}

TEST(ParamLine, PasswordColumnsAreSecret) {
  // The telling part may stand at the start or the end of the name, in upper or lower case.
  for (const char* name : {"password", "PASSWORD", "user_pass", "pwd", "PwdHash", "passphrase"}) {
    EXPECT_TRUE(IsSecretColumnName(GStr(name))) << name;
  }
  // Fragments such as "pw" and "word" are not enough, and an empty name is not secret.
  for (const char* name : {"name", "login", "pw", "word", ""}) EXPECT_FALSE(IsSecretColumnName(GStr(name))) << name;
}

}  // namespace
