// Calls in the expression language: a function by name through the
// installed function registry (function_registry.h), and a method of an
// object value, or for any other value the function of the method's name
// with the value as first argument («x.f(a)» calls «f(x, a)»).
//
// The result holder comes first; it may be the name's or the object's own
// holder. Errors are recorded in the result, not raised: S005 for a function
// no overload of which accepts the arguments, S043 for an object value
// without object, S016 for a method the object does not have, and a
// GFuncExc of the function or method as its own error with "func" (the
// function or method name) and "stack" added. Other exceptions pass on.
//
// Source span of the result: start of the name, end of the argument list,
// line of the name.
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace zenop {

// name '(' arguments ')': calls the function named by `name`'s name (lower
// case, "scope::" included) with the argument list. While the function
// runs, the thread's current line is moved on by the name's source line, so
// that what the function reports points at the line of the call inside a
// multi-line expression.
ZenItem& FunctionCall(ZenItem& result, const ZenItem& name, ZenItem& arguments);
// The same without named arguments: the registry's positional form, with
// the span ending where `arguments` end. Everything the caller sees (the
// result, its errors and span, the line) is what the list form gives.
ZenItem& FunctionCall(ZenItem& result, const ZenItem& name, const PositionalArguments& arguments);
// The name a call asks the registry for: `name`'s name in lower case.
GStr FunctionName(const ZenItem& name);
// The positional call with that name found beforehand (FunctionName(name)),
// for a caller that calls the same name again and again.
ZenItem& FunctionCall(ZenItem& result, const ZenItem& name, const GStr& function,
                      const PositionalArguments& arguments);

// object '.' name '(' arguments ')': an object's method; its value in the
// result, named kTemporaryObjectName so that no assignment reaches it. For
// any other value the function call with a holder of the object (its name
// and value) inserted as the first argument.
ZenItem& MethodCall(ZenItem& result, const ZenItem& name, const ZenItem& object, ZenItem& arguments);
// The same without named arguments: an object's positional form
// (ZenObj::CallMethodPositional), the span ending where `arguments` end;
// for any other value the list form with arguments.AsList(). Everything the
// caller sees is what the list form gives.
ZenItem& MethodCall(ZenItem& result, const ZenItem& name, const ZenItem& object, const PositionalArguments& arguments);

}  // namespace zenop
