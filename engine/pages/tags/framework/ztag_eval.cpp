// Attribute values evaluated as expressions, with the type a tag expects.
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/pages/tags/framework/saturated_int.h"
#include "engine/pages/tags/framework/ztag.h"
#include "engine/values/expr/lexer_pool.h"

namespace {

// Evaluates `expression` as EvalAttribute says and hands `read` the result
// where the evaluation left it: a caller that wants a bool or a number
// copies no value out of the evaluation.
template <class Read>
void Evaluate(const ZTag& tag, const GStr& expression, int type, Read&& read) {
  if (expression.IsEmpty()) {
    read(ZenItem());
    return;
  }
  if (expression[0] == '$') {
    tag.ThrowSyntaxError(GStr::Format("Attribute value '%s' on or after line %d is already evaluated\n"
                                      "    and should therefore not begin with a '$' character!",
                                      expression.c_str(), tag.GetBeginLine()));
  }
  refptr<GErrMsg> error;
  bool mistyped = false;
  {
    PooledLexer lexer;
    lexer->Parse(expression.c_str());
    error = lexer->GetError();
    if (!error) {
      const ZenItem& result = lexer->GetResult();
      mistyped = type != -1 && result.GetType() != type;
      if (!mistyped) read(result);
    }
  }
  if (error) throw new GFatalExc(error.get());
  if (mistyped) {
    tag.ThrowSyntaxError(GStr::Format("Expression error on or after line %ld:\n\tExpression '%s' must evaluate to a %s",
                                      static_cast<long>(tag.GetBeginLine()), expression.c_str(), ZenTypeName(type)));
  }
}

}  // namespace

ZenItem ZTag::EvalAttribute(GHttpRequest&, const GStr& expression, int type) const {
  ZenItem value;
  Evaluate(*this, expression, type, [&](const ZenItem& result) { value = result; });
  return value;
}

int32_t ZTag::EvalTruncated(GHttpRequest&, const GStr& expression) const {
  double number = 0;
  Evaluate(*this, expression, ZEN_NUMBER, [&](const ZenItem& result) { number = result.GetNumber(); });
  return SaturatedInt32(number);
}

bool ZTag::EvalBool(GHttpRequest&, const GStr& expression) {
  bool value = false;
  Evaluate(*this, expression, ZEN_BOOL, [&](const ZenItem& result) { value = result.GetBool(); });
  return value;
}
