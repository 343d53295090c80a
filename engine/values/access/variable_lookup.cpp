// Reading a variable by name, directly and through '$'.
#include "engine/values/access/access_support.h"
#include "engine/values/scopes/scope_stack.h"
#include "engine/values/scopes/variable_path.h"

namespace zenop {

ZenItem& LookupVariable(ZenItem& holder, int token, const ScannerView& scanner, VariableSlot* slot) {
  const AssignmentAhead ahead = AssignmentFollows(token, scanner);
  if (ahead == kAssignment) return holder;
  const SourceSpan span = SpanOf(holder);
  GStr lowered;
  LowerView(holder.GetName(), lowered);
  // The holder's own name when it is in lower case already (Become allows it).
  const GStr& name = lowered.IsEmpty() ? holder.GetName() : lowered;

  // A kept holder is the variable's own, held by its scope throughout.
  const ZenItem* found = nullptr;
  refptr<ZenItem> resolved;
  if (ValuesRequest* const request = CurrentRequest()) {
    ScopeStack& stack = request->GetScopeStack();
    const int strictness = ahead == kAddOrSubtractAssignment ? -1 : scanner.GetStrictness();
    try {
      found = slot ? stack.FindKept(*slot) : nullptr;
      if (!found) {
        resolved = stack.GetVariable(name, strictness, slot);
        found = resolved.get();
      }
    } catch (GFuncExc* raised) {
      RecordRaised(holder, raised);
    }
  } else {
    holder.SetErrorMessage("No active request found");
  }
  if (found && found->GetValue()) {
    Become(holder, found->GetValue(), &name);
  } else {
    BecomeUndef(holder, name);
  }
  WriteSpan(holder, span);
  return holder;
}

ZenItem& Indirect(ZenItem& holder, int token, const ScannerView& scanner) {
  if (holder.GetType() == ZEN_IDENTIFIER) {
    const refptr<GErrMsg> before = holder.GetError();
    LookupVariable(holder, 0, scanner);
    if (holder.GetError() != before) return holder;
  }
  if (holder.GetType() != ZEN_STRING) {
    holder.SetErrorMessage("Indirection must be a string!");
    return holder;
  }
  holder.SetLowerName(holder.GetString());
  return LookupVariable(holder, token, scanner);
}

}  // namespace zenop
