// The handlers of the number functions (the table is number_functions.cpp).
// Arguments used as integers (decimals, bounds, bases) are truncated toward
// zero to 32 bits.
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace numbers {

// number_parts.cpp
bool Prec(ZenItem& result, const PositionalArguments& arguments);
// The precision is clamped to 0 to 16, and a number's value is passed on unrounded: setprec(2.345,
// 1) hands over 2.345 with precision 1.
bool SetPrec(ZenItem& result, const PositionalArguments& arguments);
bool Int(ZenItem& result, const PositionalArguments& arguments);
bool Ceil(ZenItem& result, const PositionalArguments& arguments);
// Goes down, not toward zero: -2.5 gives -3, where int and ceil give -2. Unlike int, floor and
// ceil aren't held to 32 bits.
bool Floor(ZenItem& result, const PositionalArguments& arguments);
bool Abs(ZenItem& result, const PositionalArguments& arguments);
bool Sign(ZenItem& result, const PositionalArguments& arguments);

// number_rounding.cpp
bool RoundNumber(ZenItem& result, const PositionalArguments& arguments);
// Works on the seconds since midnight: 12:34:45 at -2 is 45285 seconds or 754.75 minutes, which
// rounds to 755 and gives 12:35:00.
bool RoundDateTime(ZenItem& result, const PositionalArguments& arguments);

// number_extremes.cpp
bool Min(ZenItem& result, const PositionalArguments& arguments);
bool Max(ZenItem& result, const PositionalArguments& arguments);

// transcendental_functions.cpp
bool Sqrt(ZenItem& result, const PositionalArguments& arguments);
bool Exp(ZenItem& result, const PositionalArguments& arguments);
bool Ln(ZenItem& result, const PositionalArguments& arguments);
bool Log(ZenItem& result, const PositionalArguments& arguments);
bool Pow(ZenItem& result, const PositionalArguments& arguments);
// The result takes the sign of the first argument, so -7 and 3 give -1. A divisor of 0 gives
// undef.
bool Fmod(ZenItem& result, const PositionalArguments& arguments);
bool Sin(ZenItem& result, const PositionalArguments& arguments);
bool Cos(ZenItem& result, const PositionalArguments& arguments);
bool Tan(ZenItem& result, const PositionalArguments& arguments);
// Asin and Acos give undef for arguments outside -1 to 1, where the C functions return NaN.
bool Asin(ZenItem& result, const PositionalArguments& arguments);
bool Acos(ZenItem& result, const PositionalArguments& arguments);
bool Atan(ZenItem& result, const PositionalArguments& arguments);
bool E(ZenItem& result, const PositionalArguments& arguments);
bool Pi(ZenItem& result, const PositionalArguments& arguments);

// random_draw.cpp
bool Random(ZenItem& result, const PositionalArguments& arguments);

}  // namespace numbers
