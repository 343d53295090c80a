/*
 * Checks that lower-casing gives the right text whether a word is new, met before or crowded out
 * by others. Each test keeps one instance for all its lookups, because what earlier calls left in
 * it is what later ones exercise.
 */
#include "engine/values/expr/lowered_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LoweredNames, GivesEveryWordInLowerCase) {
  LoweredNames names;
  struct Case {
    std::string word;
    // Null for the two long words, one at the length limit and one just past it; their expected
    // text is computed in the loop.
    const char* lower;
  };
  const Case cases[] = {
      {"Total", "total"},
      {"TOTAL", "total"},
      {"total", "total"},
      {"Request::Path", "request::path"},
      {"\xC5r\xC4", "\xE5r\xE4"},  // Latin-1 letters
      {"x9", "x9"},
      {std::string(LoweredNames::kLongestKept, 'A'), nullptr},
      {std::string(LoweredNames::kLongestKept + 1, 'B'), nullptr},
  };
  // Twice round, so that the second meets what the first kept.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      std::string expected = c.lower ? c.lower : c.word;
      if (!c.lower) {
        // Holds only for A to Z, which is all the null cases contain: 'B' - 'A' + 'a' gives 'b'.
        for (char& ch : expected) ch = static_cast<char>(ch - 'A' + 'a');
      }
      EXPECT_EQ(names.Lower(c.word).view(), expected) << c.word << " round " << round;
    }
  }
}

TEST(LoweredNames, AWordMetAgainSharesItsNameAndOthersDoNotDisturbIt) {
  LoweredNames names;
  const GStr first = names.Lower("Amount");
  // Compares addresses, not text, so an equal copy would fail.
  EXPECT_EQ(names.Lower("Amount").c_str(), first.c_str()) << "shared, not lowered anew";
  // Far more words than slots: each still comes out right, whichever it replaced.
  for (int i = 0; i < static_cast<int>(LoweredNames::kSlots) * 4; ++i) {
    const std::string word = "Name" + std::to_string(i);
    EXPECT_EQ(names.Lower(word).view(), "name" + std::to_string(i));
  }
  // Only the text is compared here, as the entry may have been replaced meanwhile.
  EXPECT_EQ(names.Lower("Amount").view(), "amount");
  EXPECT_EQ(first.view(), "amount") << "a name given out is never changed";
}

}  // namespace
