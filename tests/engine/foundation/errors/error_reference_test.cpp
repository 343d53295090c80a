/*
 * Checks the lookup of an error by its code, the short description of a list of codes, and the
 * reference text with its table row for each code. The reference test walks the catalogue arrays
 * and finds each code through RowOf, so a new catalogue row is covered without a change here.
 */
#include "engine/foundation/errors/error_reference.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The reference's table row of a code ("| S050 | ...").
std::string RowOf(const std::string& reference, const std::string& code) {
  std::istringstream lines(reference);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("| " + code + " |")) return line;
  }
  return {};
}

TEST(ErrorReferenceTest, FindsOnlyCodesOfTheBuiltinCatalogues) {
  ASSERT_NE(FindBuiltinError("S002"), nullptr);
  EXPECT_STREQ(FindBuiltinError("S002")->title, "Need variable name");
  EXPECT_STREQ(FindBuiltinError("Z000")->title, "No error!");
  // S999 has the right form but no row; the others fail on an unknown letter, lower case, length
  // or a character that is no digit.
  for (const char* code : {"S999", "Q001", "s002", "S02", "S0021", "S0x2", ""}) {
    EXPECT_EQ(FindBuiltinError(code), nullptr) << code;
  }
}

TEST(ErrorReferenceTest, DescribesEachCodeByItsTitle) {
  EXPECT_EQ(DescribeErrorCodes("S002 H008"), "S002 (Need variable name), H008 (500 Fatal error)");
  // Extra blanks vanish, and a code without a row stays in the list without a title.
  EXPECT_EQ(DescribeErrorCodes(" S002  Z999 "), "S002 (Need variable name), Z999");
  EXPECT_EQ(DescribeErrorCodes(""), "");
}

TEST(ErrorReferenceTest, ListsEveryCodeOnceWithItsClassLevelAndTexts) {
  const std::string reference = ErrorReference();
  for (const char letter : std::string("DSWCRHZ")) {
    const ErrorCatalogRow* rows = BuiltinErrorCatalog(letter);
    for (int number = 0; rows[number].title; ++number) {
      char code[8];
      snprintf(code, sizeof code, "%c%03d", letter, number % 1000);
      const std::string row = RowOf(reference, code);
      EXPECT_FALSE(row.empty()) << code;
      // The first and the last match being the same place means that the code has one row only.
      EXPECT_EQ(reference.find("| " + std::string(code) + " |"), reference.rfind("| " + std::string(code) + " |"));
    }
  }
  EXPECT_EQ(RowOf(reference, "S002"),
            R"(| S002 | 2 | Error | `Need variable name` | `A variable name is needed${is_set(location)?(' in '+)"
            R"((string)location):''}.<br>\n${is_set(expr) ? ('Expression: \''+(string)expr+'\'\n') : ''}` |)");
}

TEST(ErrorReferenceTest, KeepsATemplateOnOneTableRow) {
  // S050's text holds line breaks and a tab.
  const std::string row = RowOf(ErrorReference(), "S050");
  // Line breaks appear as a backslash and an n, because a real one would end the table row.
  EXPECT_NE(row.find("position ${errpos}:<br>\\n\\t${error}<br>\\n"), std::string::npos) << row;
  EXPECT_TRUE(row.ends_with("` |")) << row;
}

}  // namespace
