// The operators' rules for numbers, bools and texts, apart from the holders
// that carry them. The operators apply them to holders; a compiled
// expression's fast form (engine/values/expr/fast_program.h) applies the
// same rules to its plain slots, so both give the same results.
#pragma once

#include <string_view>

#include "common/refptr.h"
#include "engine/values/model/zen_item_data.h"
#include "engine/values/operators/zen_operators.h"

namespace zenop {

// A number with its precision (the decimals of its text form).
struct NumberValue {
  double number;
  int precision;
};

// '+' and '-': the larger precision of the two.
inline NumberValue SumOf(NumberValue left, NumberValue right) {
  return {left.number + right.number, left.precision > right.precision ? left.precision : right.precision};
}
inline NumberValue DifferenceOf(NumberValue left, NumberValue right) {
  return {left.number - right.number, left.precision > right.precision ? left.precision : right.precision};
}
// '*': the sum of the precisions (the value keeps at most 16).
inline NumberValue ProductOf(NumberValue left, NumberValue right) {
  return {left.number * right.number, left.precision + right.precision};
}
// '/': precision 9; false for a divisor of 0 ("Division by zero").
inline bool QuotientOf(NumberValue left, NumberValue right, NumberValue& quotient) {
  if (right.number == 0) return false;
  quotient = {left.number / right.number, kDefaultNumberPrecision};
  return true;
}
// '%': both truncated to 32 bits (ToInt32), the remainder with the sign of
// the divisor, precision 0; false when the divisor truncates to 0
// ("Modulus by zero").
bool RemainderOf(NumberValue left, NumberValue right, NumberValue& remainder);

// Unary '-': the precision stays.
inline NumberValue NegationOf(NumberValue operand) { return {-operand.number, operand.precision}; }
// NOT of a number: 1 when it truncates to 0 (ToInt32), else 0; precision 9.
NumberValue NumberNotOf(NumberValue operand);

// Whether the comparison `token` (CompareToken) holds between a and b
// (NaN numbers: only != holds). Texts compare through their strcmp order
// against 0.
template <class T>
bool ComparisonHolds(int token, T a, T b) {
  switch (token) {
    case kEqual: return a == b;
    case kNotEqual: return a != b;
    case kLess: return a < b;
    case kGreater: return a > b;
    case kLessEqual: return a <= b;
    default: return a >= b;
  }
}
inline bool ComparisonHolds(int token, int order) { return ComparisonHolds(token, order, 0); }

// A new string value of the two texts joined; null when the result is
// beyond what one value can hold ("result too large").
refptr<ZenItemData> JoinedText(std::string_view first, std::string_view second);

}  // namespace zenop
