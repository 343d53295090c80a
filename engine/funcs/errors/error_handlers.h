// The handlers of the error functions (the table is error_functions.cpp).
// An error's list form is the one ToHash makes (engine/values/model/
// error_values.h): "code", "type", "level", "field", "error", "info",
// "debug" and, while a page part runs, "location".
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace errors {

// error_catalogues.cpp
bool Categories(ZenItem& result, const PositionalArguments& arguments);
bool Codes(ZenItem& result, const PositionalArguments& arguments);

// error_messages.cpp
bool FormatMessage(ZenItem& result, const PositionalArguments& arguments);

// error_reporting.cpp
bool AddRow(ZenItem& result, const PositionalArguments& arguments);
bool LogError(ZenItem& result, const PositionalArguments& arguments);
bool Assert(ZenItem& result, const PositionalArguments& arguments);

}  // namespace errors
