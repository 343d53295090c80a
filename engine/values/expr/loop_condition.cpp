/*
 * Parses a condition with a pooled driver and copies the error and boolean out before acting on
 * them. An error wins over the value, and a non-boolean goes to the current page part, if there is
 * one.
 */
#include "engine/values/expr/loop_condition.h"

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/expr/lexer_pool.h"
#include "engine/values/expr/zen_lexer.h"
#include "engine/values/host/values_thread.h"

bool EvaluateLoopCondition(const GStr& text, const char* attribute) {
  refptr<GErrMsg> error;
  bool is_bool = false, value = false;
  {
    // The scope ends before anything is thrown, so the driver is back in the pool by then; `error`
    // holds its own reference to outlast the driver's next parse.
    PooledLexer lexer;
    lexer->Parse(text.c_str());
    error = lexer->GetError();
    is_bool = lexer->GetResult().GetType() == ZEN_BOOL;
    value = is_bool && lexer->GetResult().GetBool();
  }
  if (error) throw new GFatalExc(error.get());
  if (is_bool) return value;
  ValuesThread* thread = CurrentValuesThread();
  if (PagePartView* part = thread ? thread->GetPagePart() : nullptr) {
    part->ThrowTagSyntaxError(
        GStr::Format("Expression error in %s attribute.\n\tExpression must evaluate to a boolean!", attribute));
  }
  return false;
}
