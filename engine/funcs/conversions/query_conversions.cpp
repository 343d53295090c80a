// Lists to query strings and back.
#include <string>

#include "engine/core/request_input/query_parse.h"
#include "engine/foundation/codecs/url_codec.h"
#include "engine/funcs/conversions/conversion_handlers.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/scopes/gscope.h"

namespace conversions {
namespace {

GStr Encoded(const char* text) {
  GStr encoded(text);
  UrlEncode(encoded);
  return encoded;
}

// Named elements as prefix + name "=" value "&"; a nested list adds its name
// and "." to the prefix. The dot of a name is encoded (%2E), so only the
// joining dots read as nesting. Unnamed elements are skipped with whatever
// they hold.
void AppendPairs(const ZenItem& list, const std::string& prefix, std::string& query) {
  for (int i = 0; i < list.GetListCount(); ++i) {
    const refptr<ZenItem> element = list.GetListItem(i);
    if (!element->HasName() || element->GetName().IsEmpty()) continue;
    const std::string name = prefix + Encoded(element->GetName().c_str()).c_str();
    if (element->GetType() == ZEN_LIST) {
      AppendPairs(*element, name + ".", query);
    } else {
      query += name + "=" + Encoded(element->GetString()).c_str() + "&";
    }
  }
}

}  // namespace

// One element per name, the last value of a repeated name winning (the
// names come lower-cased from the scope).
bool QueryToList(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GScope> pairs = new GScope(nullptr);
  ParseQueryInto(pairs.get(), arguments[0].GetString());
  result.SetList();
  for (refptr<GVarNode> node = pairs->FirstVariable(); node; node = pairs->NextVariable()) {
    result.AddToList(node->GetItem().get(), node->GetName().c_str(), false);
  }
  return true;
}

// Marked encoded: the page writes it as it is.
bool ListToQuery(ZenItem& result, const PositionalArguments& arguments) {
  std::string query;
  AppendPairs(arguments[0], "", query);
  if (!query.empty()) query.pop_back();
  result.SetString(query.c_str(), static_cast<int>(query.size()));
  result.Encode(ZEN_ENCODE_NONE);
  return true;
}

}  // namespace conversions
