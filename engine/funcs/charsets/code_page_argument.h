// The optional code page argument of the character-set functions.
#pragma once

#include <cstdint>

#include "engine/values/host/function_registry.h"
#include "engine/values/numbers/number_text.h"

namespace charsets {

// Truncated to an integer and passed on as it is (a negative one names no
// code page); 0, the system code page, when absent.
inline uint32_t CodePageArgument(const PositionalArguments& arguments, int index) {
  return arguments.Count() > index ? static_cast<uint32_t>(ToInt32(arguments[index].GetNumber())) : 0;
}

}  // namespace charsets
