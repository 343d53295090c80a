// The handlers of the JSON functions (the table is json_functions.cpp).
//
// Values hold text in the system code page; JSON text is UTF-8. Both
// directions stop at kMaxJsonNesting levels of lists, hashes, objects and
// arrays, the nesting the serial form of values can store: deeper input from
// a request body would otherwise exhaust the stack, and a value holding
// itself would never end.
#pragma once

#include <string>

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace json {

constexpr int kMaxJsonNesting = 512;

// json_encode.cpp: (value[, indent]). S055 with "type" for a binary, object
// or regexp anywhere in the value; W013 with "limit" beyond the nesting.
bool Encode(ZenItem& result, const PositionalArguments& arguments);

// json_decode.cpp: (text[, hash_mode]). S045 with "description" for text
// that is no JSON value, including "Nesting too deep".
bool Decode(ZenItem& result, const PositionalArguments& arguments);

// The JSON string literal of `text` (system code page) in UTF-8: the five
// named control escapes, a backslash before '"', '/' and '\', other bytes
// below 32 as "\u%04X".
void AppendQuoted(std::string& out, std::string_view text);

}  // namespace json
