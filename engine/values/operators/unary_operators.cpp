// Unary minus and NOT.
#include "engine/values/operators/operand_support.h"
#include "engine/values/operators/zen_operators.h"

namespace zenop {

ZenItem& Negate(ZenItem& result, const ZenItem& operand) {
  // `result` may be the operand's own holder, whose value the setters below replace, so the span
  // is taken before anything is written.
  const SourceSpan span = SpanOf(operand);
  HoldOperand(result, operand);
  if (operand.GetType() == ZEN_NUMBER) {
    const NumberValue negated = NegationOf(NumberOf(operand));
    result.SetNumber(negated.number, negated.precision);
  } else {
    result.SetErrorMessage(GStr("Cannot negate ") + operand.GetTypeName());
  }
  // Written last, after either branch has set its value, so an error result carries the operand's
  // span too.
  WriteSpan(result, span);
  return result;
}

ZenItem& Not(ZenItem& result, const ZenItem& operand) {
  const SourceSpan span = SpanOf(operand);
  HoldOperand(result, operand);
  if (operand.GetType() == ZEN_BOOL) {
    result.SetBool(!operand.GetBool());
  } else if (operand.GetType() == ZEN_NUMBER) {
    // NOT 0.5 gives 1, as 0.5 truncates to 0; NOT 2 gives 0.
    const NumberValue inverted = NumberNotOf(NumberOf(operand));
    result.SetNumber(inverted.number, inverted.precision);
  } else {
    result.SetErrorMessage(GStr("Cannot 'NOT' ") + operand.GetTypeName());
  }
  WriteSpan(result, span);
  return result;
}

}  // namespace zenop
