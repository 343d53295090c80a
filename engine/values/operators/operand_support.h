// What the operators share: the source span of a result, making the result
// hold its left operand, putting a new value into a result, reading texts
// and counting the size of results.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/values/model/zen_item.h"
#include "engine/values/operators/scalar_rules.h"

namespace zenop {

struct SourceSpan {
  int start;
  int end;
  int line;
};

// The span of a binary result: start of the left, end of the right, line of
// the left operand.
SourceSpan SpanOf(const ZenItem& left, const ZenItem& right);
SourceSpan SpanOf(const ZenItem& operand);
// Nothing when the result has no value.
void WriteSpan(ZenItem& result, const SourceSpan& span);

// The result holds the operand's name and shares its value, unless it is
// the operand's own holder.
void HoldOperand(ZenItem& result, const ZenItem& operand);

// `value`, new and held by nothing else, becomes the result's value; the
// name goes, the error stays.
void Adopt(ZenItem& result, ZenItemData* value);

// The holder's number and precision.
inline NumberValue NumberOf(const ZenItem& holder) { return {holder.GetNumber(), holder.GetPrecision()}; }

// The characters of a string value, up to its end (the empty text for any
// other type and without value).
std::string_view TextOf(const ZenItem& holder);

// The frame of a binary operator: the span of the two operands is taken, the
// result made to hold the left one, `rule(result, left, right)` applied, and
// the span written into the result.
template <class Rule>
ZenItem& ApplyBinary(ZenItem& result, const ZenItem& left, const ZenItem& right, Rule&& rule) {
  const SourceSpan span = SpanOf(left, right);
  HoldOperand(result, left);
  rule(result, left, right);
  WriteSpan(result, span);
  return result;
}

// The text becomes the result's value, as a string (copied first, so it may
// lie in the result's own value).
void SetText(ZenItem& result, std::string_view text);

// False, with "result too large" recorded, when a text or binary of `bytes`
// characters cannot be held by one value.
bool FitsOneValue(ZenItem& result, int64_t bytes);

}  // namespace zenop
