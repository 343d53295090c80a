// The handlers of the string functions (the table is string_functions.cpp).
// Texts end at their first NUL; binaries are taken whole. Positions, counts
// and codes are numbers truncated toward zero to 32 bits; out-of-range ones
// are clamped, never an error.
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace strings {

// character_codes.cpp
bool Chr(ZenItem& result, const PositionalArguments& arguments);
bool AscOfString(ZenItem& result, const PositionalArguments& arguments);
bool AscOfBinary(ZenItem& result, const PositionalArguments& arguments);
bool ToUpper(ZenItem& result, const PositionalArguments& arguments);
bool ToLower(ZenItem& result, const PositionalArguments& arguments);

// text_cutting.cpp
bool StripWs(ZenItem& result, const PositionalArguments& arguments);
bool SubstrOfString(ZenItem& result, const PositionalArguments& arguments);
bool SubstrOfBinary(ZenItem& result, const PositionalArguments& arguments);
bool SpanInclude(ZenItem& result, const PositionalArguments& arguments);
bool SpanExclude(ZenItem& result, const PositionalArguments& arguments);

// text_replacement.cpp
bool ReplaceText(ZenItem& result, const PositionalArguments& arguments);
bool ReplaceBytes(ZenItem& result, const PositionalArguments& arguments);
bool LfToCrlf(ZenItem& result, const PositionalArguments& arguments);
bool CrlfToLf(ZenItem& result, const PositionalArguments& arguments);

// text_digests.cpp
bool Md5HashTyped(ZenItem& result, const PositionalArguments& arguments);
bool Md5HashRaw(ZenItem& result, const PositionalArguments& arguments);
bool IsValidIp(ZenItem& result, const PositionalArguments& arguments);

// text_expansion.cpp
bool Expand(ZenItem& result, const PositionalArguments& arguments);

}  // namespace strings
