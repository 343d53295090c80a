#include "engine/values/access/call_operators.h"

#include <memory>
#include <string_view>

#include "engine/foundation/text/cp1252_chars.h"
#include "engine/values/access/access_support.h"
#include "engine/values/host/function_registry.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/model/zen_obj.h"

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

// The type names of `count` arguments, as S005 shows them: "(number,string)".
template <class TypeName>
GStr JoinTypes(int count, const TypeName& type_name) {
  GStr types = "(";
  for (int i = 0; i < count; ++i) {
    if (i > 0) types += ',';
    types += type_name(i);
  }
  return types + ")";
}

GStr ArgumentTypes(const ZenItem& list) {
  return JoinTypes(list.GetListCount(), [&](int i) {
    const refptr<ZenItem> argument = list.GetListItem(i);
    return argument ? argument->GetTypeName() : ZenTypeName(ZEN_UNDEF);
  });
}

GStr ArgumentTypes(const PositionalArguments& arguments) {
  // A list made for the list form is what the function may have changed.
  if (const ZenItem* list = arguments.MadeList()) return ArgumentTypes(*list);
  return JoinTypes(arguments.Count(), [&](int i) { return arguments[i].GetTypeName(); });
}

// S005 for `function` called with `types`, and what the registry has of
// that name in the debug text.
refptr<GErrMsg> UnknownFunction(const GStr& function, const GStr& types, FunctionRegistry* registry) {
  const refptr<GErrMsg> error = new GErrMsg('S', 5);
  error->SetAttr("badfunc", function + types);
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

// The call of either form: `call(registry, function)` asks the registry,
// `types()` gives the argument types for S005.
template <class Call, class Types>
ZenItem& CallFunction(ZenItem& result, const ZenItem& name, const GStr& function, int arguments_end, const Call& call,
                      const Types& types) {
  const int start = name.GetSourceStart(), line = name.GetSourceLine();
  {
    const CallLine moved(line);
    FunctionRegistry* registry = CurrentFunctionRegistry();
    try {
      if (!registry || !call(*registry, function)) result.SetError(UnknownFunction(function, types(), registry).get());
    } catch (GFuncExc* raised) {
      RecordCallFailure(result, raised, function);
    }
  }
  result.SetSource(start, arguments_end, line);
  return result;
}

// The call of an object value's method in either form: `call(object,
// method)` calls it; `argument_count` is what S016 reports.
template <class Call>
ZenItem& CallObjectMethod(ZenItem& result, const ZenItem& name, const ZenItem& object, int arguments_end,
                          int argument_count, const Call& call) {
  const SourceSpan span{name.GetSourceStart(), arguments_end, GetSourceLine(name)};
  const refptr<ZenObj> target = object.GetObject();  // the result may be the object's own holder
  if (!target) {
    WriteSpan(result, {object.GetSourceStart(), arguments_end, GetSourceLine(object)});
    result.SetError(new GErrMsg('S', 43));
    return result;
  }
  const GStr method = name.GetName();
  refptr<ZenItem> returned;
  try {
    returned = call(*target, method.c_str());
  } catch (GFuncExc* raised) {
    WriteSpan(result, span);
    RecordCallFailure(result, raised, method);
    return result;
  }
  if (returned) {
    static const GStr temporary(kTemporaryObjectName);  // shared: its count is atomic
    Become(result, returned->GetValue(), &temporary);
    WriteSpan(result, span);
    return result;
  }
  WriteSpan(result, span);
  const refptr<GErrMsg> error = new GErrMsg('S', 16);
  error->SetAttr("method", method);
  error->SetAttrNumber("argcount", argument_count);
  error->SetAttr("type", target->GetObjType());
  result.SetError(error.get());
  return result;
}

}  // namespace

GStr FunctionName(const ZenItem& name) {
  const GStr& text = name.GetName();
  const std::string_view read(text.c_str());  // as far as the name reads as a C string
  return cp1252::HasUpper(read) ? cp1252::Lower(read) : text;
}

ZenItem& FunctionCall(ZenItem& result, const ZenItem& name, ZenItem& arguments) {
  return CallFunction(
      result, name, FunctionName(name), arguments.GetSourceEnd(),
      [&](FunctionRegistry& registry, const GStr& function) { return registry.Call(function, result, arguments); },
      [&] { return ArgumentTypes(arguments); });
}

ZenItem& FunctionCall(ZenItem& result, const ZenItem& name, const PositionalArguments& arguments) {
  return FunctionCall(result, name, FunctionName(name), arguments);
}

ZenItem& FunctionCall(ZenItem& result, const ZenItem& name, const GStr& function,
                      const PositionalArguments& arguments) {
  return CallFunction(
      result, name, function, arguments.GetSourceEnd(),
      [&](FunctionRegistry& registry, const GStr& function) {
        return registry.CallPositional(function, result, arguments);
      },
      [&] { return ArgumentTypes(arguments); });
}

ZenItem& MethodCall(ZenItem& result, const ZenItem& name, const ZenItem& object, ZenItem& arguments) {
  if (object.GetType() != ZEN_OBJECT) {
    if (!arguments.GetList()) arguments.SetList();
    arguments.GetList()->Insert(0, &object, object.HasName() ? object.GetName().c_str() : nullptr);
    return FunctionCall(result, name, arguments);
  }
  return CallObjectMethod(result, name, object, arguments.GetSourceEnd(), arguments.GetListCount(),
                          [&](ZenObj& target, const char* method) { return target.CallMethod(result, method, arguments); });
}

ZenItem& MethodCall(ZenItem& result, const ZenItem& name, const ZenItem& object, const PositionalArguments& arguments) {
  if (object.GetType() != ZEN_OBJECT) return MethodCall(result, name, object, arguments.AsList());
  return CallObjectMethod(result, name, object, arguments.GetSourceEnd(), arguments.Count(),
                          [&](ZenObj& target, const char* method) {
                            return target.CallMethodPositional(result, method, arguments);
                          });
}

}  // namespace zenop
