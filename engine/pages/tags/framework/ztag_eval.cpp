// Attribute values evaluated as expressions, with the type a tag expects.
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/pages/tags/framework/saturated_int.h"
#include "engine/pages/tags/framework/ztag.h"
#include "engine/values/expr/lexer_pool.h"

ZenItem ZTag::EvalAttribute(GHttpRequest&, const GStr& expression, int type) const {
  if (expression.IsEmpty()) return ZenItem();
  if (expression[0] == '$') {
    ThrowSyntaxError(GStr::Format("Attribute value '%s' on or after line %d is already evaluated\n"
                                  "    and should therefore not begin with a '$' character!",
                                  expression.c_str(), GetBeginLine()));
  }
  refptr<GErrMsg> error;
  ZenItem result;
  {
    PooledLexer lexer;
    lexer->Parse(expression.c_str());
    error = lexer->GetError();
    result = lexer->GetResult();
  }
  if (error) throw new GFatalExc(error.get());
  if (type != -1 && result.GetType() != type) {
    ThrowSyntaxError(GStr::Format("Expression error on or after line %ld:\n\tExpression '%s' must evaluate to a %s",
                                  static_cast<long>(GetBeginLine()), expression.c_str(), ZenTypeName(type)));
  }
  return result;
}

int32_t ZTag::EvalTruncated(GHttpRequest& request, const GStr& expression) const {
  return SaturatedInt32(EvalAttribute(request, expression, ZEN_NUMBER).GetNumber());
}

bool ZTag::EvalBool(GHttpRequest& request, const GStr& expression) {
  return EvalAttribute(request, expression, ZEN_BOOL).GetBool();
}
