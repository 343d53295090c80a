/*
 * Moves source spans, values and texts between operands and results. An operator reads the span
 * before HoldOperand, as the result may be an operand itself, and writes it last, after the rule
 * has set the value. TextOf returns a view into the holder's value, which must outlive it.
 */
#include "engine/values/operators/operand_support.h"

#include <cstring>
#include <limits>

#include "engine/values/operators/zen_operators.h"

namespace zenop {

SourceSpan SpanOf(const ZenItem& left, const ZenItem& right) {
  return {left.GetSourceStart(), right.GetSourceEnd(), GetSourceLine(left)};
}

SourceSpan SpanOf(const ZenItem& operand) {
  return {operand.GetSourceStart(), operand.GetSourceEnd(), GetSourceLine(operand)};
}

void WriteSpan(ZenItem& result, const SourceSpan& span) { result.SetSource(span.start, span.end, span.line); }

void HoldOperand(ZenItem& result, const ZenItem& operand) {
  if (&result != &operand) result = operand;
}

void Adopt(ZenItem& result, ZenItemData* value) {
  ZenItem made(value, false);
  result.TakeFrom(made);
}

std::string_view TextOf(const ZenItem& holder) {
  const ZenItemData* value = holder.GetValue();
  const char* text = value ? value->GetStringValue() : nullptr;
  return text ? std::string_view(text, std::strlen(text)) : std::string_view();
}

void SetText(ZenItem& result, std::string_view text) {
  // An empty view may carry a null pointer, so a literal is passed in its place.
  result.SetString(text.empty() ? "" : text.data(), static_cast<int>(text.size()));
}

bool FitsOneValue(ZenItem& result, int64_t bytes) {
  // A value's length and its closing NUL must fit a 32-bit count.
  if (bytes < std::numeric_limits<int32_t>::max()) return true;
  result.SetErrorMessage(kResultTooLarge);
  return false;
}

}  // namespace zenop
