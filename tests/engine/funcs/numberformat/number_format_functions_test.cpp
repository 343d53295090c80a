// Reading numbers from texts and writing values as texts, as templates do it.
#include <gtest/gtest.h>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/numberformat/number_format_cases.h"

namespace {

TEST(NumberFormatFunctions, Cases) { RunCases(FunctionFamilies(), kNumberFormatCases); }

}  // namespace
