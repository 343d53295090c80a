// iter and eval.
#include "engine/core/thread/gthread.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/iteration/iteration_handlers.h"
#include "engine/core/thread/call_stack_guard.h"
#include "engine/values/expr/lexer_pool.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/scopes/giter_scope.h"
#include "engine/values/scopes/scope_stack.h"

namespace iteration {
namespace {

// Clears the thread's eval flag at the end when no location frame was
// pushed to restore it.
class EvalFlag {
 public:
  EvalFlag(GThread* thread, bool restored_by_frame) : thread_(restored_by_frame ? nullptr : thread) {}
  ~EvalFlag() {
    if (thread_) thread_->SetEvalCall(false);
  }
  EvalFlag(const EvalFlag&) = delete;
  EvalFlag& operator=(const EvalFlag&) = delete;

 private:
  GThread* thread_;
};

void EvaluateInto(ZenItem& result, const char* text) {
  PooledLexer lexer;
  lexer->Parse(text);
  if (lexer->GetError()) {
    result.SetError(lexer->GetError().get());
  } else {
    result = lexer->GetResult();
  }
}

}  // namespace

// The round of the innermost iterating scope of that name ("." any), from
// the innermost scope outward; S037 when there is none.
bool Iter(ZenItem& result, const PositionalArguments& arguments) {
  const char* name = arguments.Count() > 0 ? arguments[0].GetString() : ".";
  ValuesThread* thread = CurrentValuesThread();
  ValuesRequest* request = thread ? thread->GetRequest() : nullptr;
  if (request) {
    const ScopeStack& stack = request->GetScopeStack();
    for (GScope* scope = stack.FindScope(name, nullptr); scope; scope = stack.FindScope(name, scope)) {
      if (const auto* iterating = dynamic_cast<const GIterScope*>(scope)) {
        result.SetNumber(iterating->GetIteration(), 0);
        return true;
      }
    }
  }
  const refptr<GErrMsg> error = new GErrMsg('S', 37);
  throw new GFuncExc(error.get());
}

// Errors inside the text read "line %d of eval-call", with the place of the
// call in the frame below. The line is left where the text ended.
bool Eval(ZenItem& result, const PositionalArguments& arguments) {
  const char* text = arguments[0].GetString();
  if (!*text) {
    result.Reset();
    return true;
  }
  ValuesThread* values_thread = CurrentValuesThread();
  GThread* thread = dynamic_cast<GThread*>(values_thread);
  if (!thread) {  // a thread of the values alone keeps no locations
    if (values_thread) values_thread->SetLine(1);
    EvaluateInto(result, text);
    return true;
  }
  const bool pushed = thread->PushLocation("at ", nullptr, false);
  const CallStackGuard frame(*thread, pushed);
  const EvalFlag flag(thread, pushed);
  thread->SetEvalCall(true);
  thread->SetLine(1);
  EvaluateInto(result, text);
  return true;
}

}  // namespace iteration
