// A scope's variables as a list or hash, and named elements as variables.
// A scope the request does not have gives an empty result, or false.
#include "engine/funcs/conversions/conversion_handlers.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"

namespace conversions {
namespace {

// The scope the optional argument names ("." the innermost); null when the
// request has none of that name, or there is no request.
GScope* NamedScope(const PositionalArguments& arguments, int at) {
  ValuesThread* thread = CurrentValuesThread();
  ValuesRequest* request = thread ? thread->GetRequest() : nullptr;
  if (!request) return nullptr;
  const char* name = arguments.Count() > at ? arguments[at].GetString() : ".";
  return request->GetScopeStack().FindScope(name, nullptr);
}

template <class Store>
void ForEachVariable(GScope* scope, Store store) {
  if (!scope) return;
  for (refptr<GVarNode> node = scope->FirstVariable(); node; node = scope->NextVariable()) {
    if (node->GetItem()) store(node->GetName(), *node->GetItem());
  }
}

// Stores each (name, item) that `walk` offers under its name, without force,
// while the scope accepts; false at the first refusal or without scope.
template <class Walk>
bool StoreNamed(GScope* scope, Walk walk) {
  if (!scope) return false;
  bool stored = true;
  walk([&](const GStr& name, ZenItem& item) {
    if (stored && !name.IsEmpty()) stored = scope->SetVariable(name.c_str(), &item, false);
  });
  return stored;
}

}  // namespace

// Every variable is appended, none replacing another of the same name.
bool ScopeToList(ZenItem& result, const PositionalArguments& arguments) {
  result.SetList();
  ForEachVariable(NamedScope(arguments, 0),
                  [&](const GStr& name, const ZenItem& item) { result.AddToList(&item, name.c_str(), true); });
  return true;
}

bool ScopeToHash(ZenItem& result, const PositionalArguments& arguments) {
  result.SetHash();
  ForEachVariable(NamedScope(arguments, 0), [&](const GStr& name, const ZenItem& item) {
    const refptr<ZenItem> entry = new ZenItem(item);
    result.SetHashItem(entry.get(), name.c_str());
  });
  return true;
}

bool ListToScope(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& list = arguments[0];
  result.SetBool(StoreNamed(NamedScope(arguments, 1), [&](auto store) {
    for (int i = 0; i < list.GetListCount(); ++i) {
      const refptr<ZenItem> element = list.GetListItem(i);
      store(element->GetName(), *element);
    }
  }));
  return true;
}

bool HashToScope(ZenItem& result, const PositionalArguments& arguments) {
  const ZenHash& hash = *arguments[0].GetHash();
  result.SetBool(StoreNamed(NamedScope(arguments, 1), [&](auto store) {
    hash.ForEach([&](const GVarNode& node) {
      if (node.GetItem()) store(node.GetName(), *node.GetItem());
    });
  }));
  return true;
}

}  // namespace conversions
