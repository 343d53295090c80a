// The names and values of lists and hashes, and their HTML form.
#include <string>

#include "engine/funcs/conversions/conversion_handlers.h"
#include "engine/funcs/registry/item_html_list.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"

namespace conversions {
namespace {

void AppendText(ZenItem& list, const std::string& text) {
  const ZenItem piece(text.c_str(), static_cast<int>(text.size()));
  list.AddToList(&piece, nullptr, true);
}

// Named elements only; with `recurse` a nested list gives its own keys as
// "outer.inner" instead of its name.
void AppendListKeys(ZenItem& result, const ZenItem& list, const std::string& prefix, bool recurse) {
  for (int i = 0; i < list.GetListCount(); ++i) {
    const refptr<ZenItem> element = list.GetListItem(i);
    if (element->GetName().IsEmpty()) continue;
    const std::string key = prefix.empty() ? element->GetName().str() : prefix + "." + element->GetName().c_str();
    if (recurse && element->GetType() == ZEN_LIST) {
      AppendListKeys(result, *element, key, true);
    } else {
      AppendText(result, key);
    }
  }
}

}  // namespace

bool Keys(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& source = arguments[0];
  result.SetList();
  if (const ZenHash* hash = source.GetHash()) {
    hash->ForEach([&](const GVarNode& node) { AppendText(result, node.GetName().str()); });
  } else {
    AppendListKeys(result, source, "", arguments.Count() > 1 && arguments[1].GetBool());
  }
  return true;
}

bool Values(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& source = arguments[0];
  result.SetList();
  if (const ZenHash* hash = source.GetHash()) {
    hash->ForEach([&](const GVarNode& node) { result.AddToList(node.GetItem().get(), nullptr, true); });
  } else {
    for (int i = 0; i < source.GetListCount(); ++i) result.AddToList(source.GetListItem(i).get(), nullptr, true);
  }
  return true;
}

// Names and texts are written as they are: the page's own values, whose
// HTML is meant to show. Marked encoded, so the page does not quote it again.
bool ToHtml(ZenItem& result, const PositionalArguments& arguments) {
  GStr html;
  ItemToHtmlList(arguments[0], html, 0, HtmlListText::kAsIs);
  result.SetString(html.c_str(), html.GetLength());
  result.Encode(ZEN_ENCODE_NONE);
  return true;
}

}  // namespace conversions
