#include "engine/values/access/call_operators.h"

#include <memory>

#include "engine/values/access/access_support.h"
#include "engine/values/host/function_registry.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/model/zen_obj.h"
#include "engine/values/scopes/variable_path.h"

namespace zenop {
namespace {

// Moves the calling thread's current line on for the scope of a call, and
// restores it however the call ends.
class CallLine {
 public:
  explicit CallLine(int lines) : thread_(CurrentValuesThread()), saved_(thread_ ? thread_->AddLine(lines) : 0) {}
  ~CallLine() {
    if (thread_) thread_->SetLine(saved_);
  }
  CallLine(const CallLine&) = delete;
  CallLine& operator=(const CallLine&) = delete;

 private:
  ValuesThread* thread_;
  int32_t saved_;
};

// S005 for `function` with the type names of the arguments, and what the
// registry has of that name in the debug text.
refptr<GErrMsg> UnknownFunction(const GStr& function, const ZenItem& arguments, FunctionRegistry* registry) {
  GStr call = function + "(";
  for (int i = 0; i < arguments.GetListCount(); ++i) {
    if (i > 0) call += ',';
    const refptr<ZenItem> argument = arguments.GetListItem(i);
    call += argument ? argument->GetTypeName() : ZenTypeName(ZEN_UNDEF);
  }
  call += ')';
  const refptr<GErrMsg> error = new GErrMsg('S', 5);
  error->SetAttr("badfunc", call);
  const GStr signatures = registry ? registry->ListSignatures(function) : GStr();
  error->AddDebugInfo(signatures.IsEmpty()
                          ? GStr("No functions with the given name found")
                          : GStr::Format("Existing functions with the same name:<br>\n%.256s", signatures.c_str()));
  return error;
}

// A function's or method's GFuncExc becomes the result's error, with the
// name and the exception's stack.
void RecordCallFailure(ZenItem& result, GFuncExc* raised, const GStr& function) {
  const std::unique_ptr<GFuncExc> owned(raised);
  const refptr<GErrMsg>& error = owned->GetError();
  error->SetAttr("func", function);
  error->SetAttr("stack", owned->GetStackText());
  result.SetError(error.get());
}

}  // namespace

ZenItem& FunctionCall(ZenItem& result, const ZenItem& name, ZenItem& arguments) {
  const SourceSpan span{name.GetSourceStart(), arguments.GetSourceEnd(), GetSourceLine(name)};
  GStr lowered;
  LowerView(name.GetName(), lowered);
  const GStr function = lowered.IsEmpty() ? name.GetName() : lowered;
  {
    const CallLine line(GetSourceLine(name));
    FunctionRegistry* registry = CurrentFunctionRegistry();
    try {
      if (!registry || !registry->Call(function, result, arguments)) {
        result.SetError(UnknownFunction(function, arguments, registry).get());
      }
    } catch (GFuncExc* raised) {
      RecordCallFailure(result, raised, function);
    }
  }
  WriteSpan(result, span);
  return result;
}

ZenItem& MethodCall(ZenItem& result, const ZenItem& name, const ZenItem& object, ZenItem& arguments) {
  if (object.GetType() != ZEN_OBJECT) {
    if (!arguments.GetList()) arguments.SetList();
    arguments.GetList()->Insert(0, &object, object.HasName() ? object.GetName().c_str() : nullptr);
    return FunctionCall(result, name, arguments);
  }
  const SourceSpan span{name.GetSourceStart(), arguments.GetSourceEnd(), GetSourceLine(name)};
  const refptr<ZenObj> target = object.GetObject();  // the result may be the object's own holder
  if (!target) {
    WriteSpan(result, {object.GetSourceStart(), arguments.GetSourceEnd(), GetSourceLine(object)});
    result.SetError(new GErrMsg('S', 43));
    return result;
  }
  const GStr method = name.GetName();
  refptr<ZenItem> returned;
  try {
    returned = target->CallMethod(result, method, arguments);
  } catch (GFuncExc* raised) {
    WriteSpan(result, span);
    RecordCallFailure(result, raised, method);
    return result;
  }
  if (returned) {
    const GStr temporary(kTemporaryObjectName);
    Become(result, returned->GetValue(), &temporary);
    WriteSpan(result, span);
    return result;
  }
  WriteSpan(result, span);
  const refptr<GErrMsg> error = new GErrMsg('S', 16);
  error->SetAttr("method", method);
  error->SetAttrNumber("argcount", arguments.GetListCount());
  error->SetAttr("type", target->GetObjType());
  result.SetError(error.get());
  return result;
}

}  // namespace zenop
