// The handlers of the inspection functions (the table is
// value_info_functions.cpp): what a value is, and whether a variable is there.
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace valueinfo {

// value_kinds.cpp
bool Defined(ZenItem& result, const PositionalArguments& arguments);
bool IsSet(ZenItem& result, const PositionalArguments& arguments);
bool FirstDefinedOf(ZenItem& result, const PositionalArguments& arguments);
bool CountDefinedOf(ZenItem& result, const PositionalArguments& arguments);
bool FirstSetOf(ZenItem& result, const PositionalArguments& arguments);
bool CountSetOf(ZenItem& result, const PositionalArguments& arguments);
bool TypeOf(ZenItem& result, const PositionalArguments& arguments);
bool ObjType(ZenItem& result, const PositionalArguments& arguments);
bool RefCount(ZenItem& result, const PositionalArguments& arguments);

// variable_names.cpp
bool Exists(ZenItem& result, const PositionalArguments& arguments);
bool Delete(ZenItem& result, const PositionalArguments& arguments);
bool Name(ZenItem& result, const PositionalArguments& arguments);

}  // namespace valueinfo
