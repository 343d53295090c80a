// Whether a variable is there, and what it is called: exists, delete and
// name, which read the variable name an argument carries.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/funcs/valueinfo/value_info_handlers.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/scopes/scope_stack.h"

namespace valueinfo {
namespace {

// The scopes of the request being served; null without one.
ScopeStack* RequestScopes() {
  ValuesThread* thread = CurrentValuesThread();
  ValuesRequest* request = thread ? thread->GetRequest() : nullptr;
  return request ? &request->GetScopeStack() : nullptr;
}

[[noreturn]] void RaiseNeedName() {
  const refptr<GErrMsg> error = new GErrMsg('S', 2);
  throw new GFuncExc(error.get());
}

// Where the last ".#" starting at 1 .. limit - 1 begins; -1 when none.
int LastElementIndex(const GStr& text, int limit) {
  for (int at = limit - 1; at >= 1; --at) {
    if (text[at] == '.' && at + 1 < text.GetLength() && text[at + 1] == '#') return at;
  }
  return -1;
}

// The number after "#", read as atoi reads it (0 for none); out of the
// int range it names no element.
long ElementIndex(const char* digits) {
  errno = 0;
  const long index = std::strtol(digits, nullptr, 10);
  return errno == ERANGE || index > INT_MAX ? -1 : index;
}

// When the text before the ".#" at `at` is a list variable with the element
// the number after it names, "#<number>" becomes the element's name.
void NameElement(GStr& text, int at, ScopeStack& scopes) {
  const refptr<ZenItem> list = scopes.GetVariable(text.Left(at).c_str(), -1);
  if (!list || list->GetType() != ZEN_LIST) return;
  const long index = ElementIndex(text.c_str() + at + 2);
  if (index < 0 || index >= list->GetListCount()) return;
  const refptr<ZenItem> element = list->GetListItem(static_cast<int>(index));
  const int number = at + 1;
  int end = text.Find('.', number);
  if (end < 0) end = text.GetLength();
  text = text.Left(number) + element->GetName() + text.Mid(end);
}

}  // namespace

// The argument's variable name, else the text of an unnamed string: "scope:" and
// one more character lead a name in that scope ("a::b", also "a:xb"); others
// are looked for in the innermost scope. A missing scope is no error.
bool Exists(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& argument = arguments[0];
  GStr name = argument.GetName();
  if (name.IsEmpty() && argument.GetType() == ZEN_STRING) name = argument.GetString();
  if (name.IsEmpty()) RaiseNeedName();
  const GStr lower = cp1252::Lower(name.view());
  GStr scope_name = ".", variable = lower;
  if (const int colon = lower.Find(':'); colon >= 0) {
    scope_name = lower.Left(colon);
    variable = colon + 2 < lower.GetLength() ? lower.Mid(colon + 2) : GStr();
  }
  ScopeStack* scopes = RequestScopes();
  GScope* scope = scopes ? scopes->FindScope(scope_name.c_str(), nullptr) : nullptr;
  result.SetBool(scope && !variable.IsEmpty() && scope->GetVariable(variable.c_str(), -1));
  return true;
}

// Only a variable argument names what to delete: a string is never taken for
// a name. The scope decides: a read-only one refuses (S046 when strict), a
// strict one reports a missing variable (S041).
bool Delete(ZenItem& result, const PositionalArguments& arguments) {
  const GStr name = arguments[0].GetName();
  if (name.IsEmpty()) RaiseNeedName();
  ScopeStack* scopes = RequestScopes();
  result.SetBool(scopes && scopes->DeleteVariable(name.c_str(), false, 0));
  return true;
}

// The argument's variable name with each ".#<n>" (right to left, never one at
// the very start) that indexes an element of a list variable turned into
// ".<the element's name>": a.#2 gives a.total.
bool Name(ZenItem& result, const PositionalArguments& arguments) {
  GStr text = arguments[0].GetName();
  ScopeStack* scopes = RequestScopes();
  for (int at = LastElementIndex(text, text.GetLength()); scopes && at >= 0; at = LastElementIndex(text, at)) {
    NameElement(text, at, *scopes);
  }
  result.SetString(text);
  return true;
}

}  // namespace valueinfo
