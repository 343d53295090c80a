// The operators' rules for numbers, bools and texts, apart from the holders
// that carry them. The operators apply them to holders; a compiled
// expression's fast form (engine/values/expr/fast_program.h) applies the
// same rules to its plain slots, so both give the same results.
#pragma once

#include <string_view>

#include "common/refptr.h"
#include "engine/values/model/zen_item_data.h"

namespace zenop {

// A number with its precision (the decimals of its text form).
struct NumberValue {
  double number;
  int precision;
};

// '+' and '-': the larger precision of the two.
NumberValue SumOf(NumberValue left, NumberValue right);
NumberValue DifferenceOf(NumberValue left, NumberValue right);
// '*': the sum of the precisions (the value keeps at most 16).
NumberValue ProductOf(NumberValue left, NumberValue right);
// '/': precision 9; false for a divisor of 0 ("Division by zero").
bool QuotientOf(NumberValue left, NumberValue right, NumberValue& quotient);
// '%': both truncated to 32 bits (ToInt32), the remainder with the sign of
// the divisor, precision 0; false when the divisor truncates to 0
// ("Modulus by zero").
bool RemainderOf(NumberValue left, NumberValue right, NumberValue& remainder);

// Unary '-': the precision stays.
NumberValue NegationOf(NumberValue operand);
// NOT of a number: 1 when it truncates to 0 (ToInt32), else 0; precision 9.
NumberValue NumberNotOf(NumberValue operand);

// Whether the comparison `token` (CompareToken) holds between a and b
// (NaN numbers: only != holds). Texts compare through their strcmp order
// against 0.
bool ComparisonHolds(int token, double a, double b);
bool ComparisonHolds(int token, int order);

// A new string value of the two texts joined; null when the result is
// beyond what one value can hold ("result too large").
refptr<ZenItemData> JoinedText(std::string_view first, std::string_view second);

}  // namespace zenop
