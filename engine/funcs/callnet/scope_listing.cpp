// A scope's variables as HTML lines, for debugging pages. Variable values
// are often client input (the scope "input"): names and texts are
// HTML-escaped, so that listing them never puts client markup into the page.
#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/funcs/callnet/callnet_handlers.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"

namespace callnet {
namespace {

GScope* NamedScope(const PositionalArguments& arguments) {
  ValuesThread* thread = CurrentValuesThread();
  ValuesRequest* request = thread ? thread->GetRequest() : nullptr;
  if (!request) return nullptr;
  return request->GetScopeStack().FindScope(arguments.Count() > 0 ? arguments[0].GetString() : ".", nullptr);
}

GStr Escaped(const GStr& text) {
  GStr escaped = text;
  HtmlEscape(escaped);
  return escaped;
}

}  // namespace

bool ScopeList(ZenItem& result, const PositionalArguments& arguments) {
  GScope* scope = NamedScope(arguments);
  if (!scope) {
    result.SetUndef();
    return true;
  }
  GStr listing;
  for (refptr<GVarNode> node = scope->FirstVariable(); node; node = scope->NextVariable()) {
    const refptr<ZenItem>& item = node->GetItem();
    if (item) {
      listing += GStr::Format("<b>(%s) ", item->GetTypeName());
      listing += Escaped(node->GetName());
      listing += "</b> = ";
      listing += Escaped(GStr(item->GetString()));
      listing += "<br>\n";
    } else {
      listing += "<b>(?\?\?) ";
      listing += Escaped(node->GetName());
      listing += "</b> = (NULL)<br>\n";
    }
  }
  result.SetString(listing.c_str(), listing.GetLength());
  return true;
}

bool ScopeExists(ZenItem& result, const PositionalArguments& arguments) {
  result.SetBool(NamedScope(arguments) != nullptr);
  return true;
}

}  // namespace callnet
