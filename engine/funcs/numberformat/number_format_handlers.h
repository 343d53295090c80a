// The handlers of the number parsing and formatting functions (the table is
// number_format_functions.cpp).
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace numberformat {

// hex_text.cpp
bool HexOfNumber(ZenItem& result, const PositionalArguments& arguments);
bool HexOfBytes(ZenItem& result, const PositionalArguments& arguments);

// number_parsing.cpp
bool ParseInt(ZenItem& result, const PositionalArguments& arguments);
bool ParseHex(ZenItem& result, const PositionalArguments& arguments);
bool ParseNumber(ZenItem& result, const PositionalArguments& arguments);

// value_formatting.cpp
bool FormatText(ZenItem& result, const PositionalArguments& arguments);
bool FormatNumber(ZenItem& result, const PositionalArguments& arguments);
bool FormatDateTime(ZenItem& result, const PositionalArguments& arguments);

// format_width.cpp
// The widest padding format and hex write: a wider one is a template's
// mistake, not a text anyone wants, and would cost its size in memory.
constexpr int kMaxFormatWidth = 1048576;
// The width argument truncated to an integer; beyond kMaxFormatWidth either
// way raises W030 ("Invalid parameter in library call").
int CheckedWidth(const ZenItem& width);

}  // namespace numberformat
