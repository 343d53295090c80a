// Parsing and formatting give the same texts whatever locale the host
// process runs in: the cases run again under a German locale, whose decimal
// separator is a comma and whose thousands separator is a point.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/numberformat/number_format_cases.h"
#include "tests/fakes/german_locale.h"

namespace {

TEST(NumberFormatFunctions, GiveTheSameTextsUnderAGermanLocale) {
  const GermanLocale german;
  ASSERT_TRUE(german.IsSet());
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  RunCases(FunctionFamilies(), kNumberFormatCases);
}

}  // namespace
