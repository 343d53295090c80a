// The handlers of the iteration functions (the table is
// iteration_functions.cpp).
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace iteration {

// collection_walks.cpp
bool MapList(ZenItem& result, const PositionalArguments& arguments);
bool MapHash(ZenItem& result, const PositionalArguments& arguments);
bool GrepList(ZenItem& result, const PositionalArguments& arguments);
bool GrepHash(ZenItem& result, const PositionalArguments& arguments);

// expression_calls.cpp
bool Iter(ZenItem& result, const PositionalArguments& arguments);
bool Eval(ZenItem& result, const PositionalArguments& arguments);

}  // namespace iteration
