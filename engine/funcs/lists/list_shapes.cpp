// length, reverse, slice, join and distinct.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "engine/foundation/codecs/gmd5.h"
#include "engine/funcs/lists/list_building.h"
#include "engine/funcs/lists/list_handlers.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/regexp/zen_regexp.h"

namespace lists {

bool Length(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& value = arguments[0];
  size_t length = 0;
  switch (value.GetType()) {
    case ZEN_STRING: length = std::strlen(value.GetString()); break;
    case ZEN_BINARY: length = value.GetBinaryLength(); break;
    case ZEN_LIST: length = value.GetListCount(); break;
    case ZEN_HASH: length = value.GetHash()->GetCount(); break;
    case ZEN_REGEXP: length = value.GetValue()->GetRegexp()->GetPattern().GetLength(); break;
    default: break;  // undef
  }
  result.SetNumber(static_cast<double>(length), 0);
  return true;
}

// The code page is single-byte, so every byte is a character.
bool ReverseText(ZenItem& result, const PositionalArguments& arguments) {
  std::string text = arguments[0].GetString();
  std::reverse(text.begin(), text.end());
  result.SetString(text.c_str(), static_cast<int>(text.size()));
  return true;
}

bool ReverseList(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& list = arguments[0];
  result.SetList();
  for (int i = list.GetListCount() - 1; i >= 0; --i) AppendElement(result, *list.GetListItem(i));
  return true;
}

// A negative start counts from the end; a count of -1 or less takes the rest.
bool Slice(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& list = arguments[0];
  const int count = list.GetListCount();
  int start = arguments[1].GetInt();
  if (start < 0) start = start + count < 0 ? 0 : start + count;
  int take = arguments.Count() > 2 ? arguments[2].GetInt() : -1;
  result.SetList();
  for (int i = start; i < count && take != 0; ++i) {
    AppendElement(result, *list.GetListItem(i));
    if (take > 0) --take;
  }
  return true;
}

// The text forms of a list's elements, or of a hash's values in walking order.
bool Join(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& values = arguments[0];
  const char* separator = arguments[1].GetString();
  std::string text;
  bool first = true;
  const auto add = [&](const ZenItem* item) {
    if (!first) text += separator;
    first = false;
    if (item) text += item->GetString();
  };
  if (const ZenHash* hash = values.GetHash()) {
    hash->ForEach([&](const GVarNode& node) { add(node.GetItem().get()); });
  } else {
    for (int i = 0; i < values.GetListCount(); ++i) add(values.GetListItem(i).get());
  }
  result.SetString(text.c_str(), static_cast<int>(text.size()));
  return true;
}

// An element counts as seen when the digest of its typed value (and, with
// the flag, its name) was seen before: one pass, no pairwise comparing. The
// typed digest keeps the number 1 apart from the string "1".
bool Distinct(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& list = arguments[0];
  const bool with_names = arguments.Count() > 1 && arguments[1].GetBool();
  std::unordered_set<std::string> seen;
  result.SetList();
  for (int i = 0; i < list.GetListCount(); ++i) {
    const refptr<ZenItem> element = list.GetListItem(i);
    GMD5 digest;
    if (const ZenItemData* value = element->GetValue()) value->Dump(digest);
    if (with_names) digest.Update(element->GetName().c_str(), element->GetName().GetLength());
    if (seen.insert(digest.HexDigest()).second) AppendElement(result, *element);
  }
  return true;
}

}  // namespace lists
