// The handlers of the regular-expression functions (the table is
// regexp_functions.cpp). Every failed search, a match limit reached
// included, counts as no match: a template's pattern cannot stall a request
// or fail it by running long.
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace regexps {

// regexp_values.cpp
bool MakeRegexp(ZenItem& result, const PositionalArguments& arguments);
bool DescribeRegexp(ZenItem& result, const PositionalArguments& arguments);

// regexp_match_function.cpp
bool MatchTextFirst(ZenItem& result, const PositionalArguments& arguments);
bool MatchRegexpFirst(ZenItem& result, const PositionalArguments& arguments);

// regexp_replace.cpp
bool Replace(ZenItem& result, const PositionalArguments& arguments);

}  // namespace regexps
