// The handlers of the character-set functions (the table is
// charset_functions.cpp). Wide text is a binary of UTF-16 units, low byte
// first, without a terminating unit; an odd last byte is ignored. A code
// page argument is truncated to an integer: 0 is 1252, 1 the OEM code page
// (850), 65001 UTF-8. Characters a target lacks become '?', invalid input
// U+FFFD; only a code page the system cannot convert, or a wide text too
// short to hold a unit, raises S017.
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace charsets {

// narrow_conversions.cpp
bool AnsiToUtf8(ZenItem& result, const PositionalArguments& arguments);
bool Utf8ToAnsi(ZenItem& result, const PositionalArguments& arguments);
bool CharToOem(ZenItem& result, const PositionalArguments& arguments);
bool OemToChar(ZenItem& result, const PositionalArguments& arguments);

// wide_conversions.cpp
bool AnsiToWide(ZenItem& result, const PositionalArguments& arguments);
bool WideToAnsi(ZenItem& result, const PositionalArguments& arguments);
bool Utf8ToWide(ZenItem& result, const PositionalArguments& arguments);
bool WideToUtf8(ZenItem& result, const PositionalArguments& arguments);
bool WideToHtml(ZenItem& result, const PositionalArguments& arguments);

}  // namespace charsets
