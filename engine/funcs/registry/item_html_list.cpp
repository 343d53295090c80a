/*
 * Renders a list or hash as nested HTML lists by two functions that call each other:
 * ItemToHtmlList writes the enclosing tags and walks the elements, AppendElement writes one entry
 * and calls back for an inner list. Everything is appended to the one string handed through, with
 * depth and escaping mode passed down unchanged except for the deeper level. Only lists recurse;
 * an inner hash is written as plain text.
 */
#include "engine/funcs/registry/item_html_list.h"

#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"

namespace {

// `part` is taken by value because HtmlEscape changes its argument in place; with a reference, the
// element's own name would end up escaped.
void AppendText(GStr& text, GStr part, HtmlListText mode) {
  if (mode == HtmlListText::kEscaped) HtmlEscape(part);
  text += part;
}

// A null `name` leaves out the name and the " = "; an empty but non-null one, as for a hash entry
// with an empty key, still writes " = ".
void AppendElement(GStr& text, const GStr& indent, const GStr* name, const ZenItem& element, int depth,
                   HtmlListText mode) {
  text += indent + "  <li>";
  if (name) {
    AppendText(text, *name, mode);
    text += " = ";
  }
  // The type name is cut to 64 characters and does not go through AppendText, so `mode` has no
  // effect on it.
  text.AppendFormat("<i>(%.64s)</i>", element.GetTypeName());
  switch (element.GetType()) {
    case ZEN_LIST:
      text += "\n";
      // The inner list indents itself from its own depth: below a top-level entry, depth 1 gives "
      // <ul>" with entries at four blanks.
      ItemToHtmlList(element, text, depth + 1, mode);
      break;
    case ZEN_BINARY:
      text.AppendFormat("[%ld bytes of binary data]\n", static_cast<long>(element.GetBinaryLength()));
      break;
    default: AppendText(text, element.GetString(), mode); text += "\n";
  }
}

}  // namespace

void ItemToHtmlList(const ZenItem& item, GStr& text, int depth, HtmlListText names_and_texts) {
  // Two blanks per level, so depth 3 starts its tags six blanks in; the entries add two more
  // themselves.
  const GStr indent(' ', 2 * depth);
  text += indent + "<ul>\n";
  if (item.GetType() == ZEN_LIST) {
    for (int i = 0; i < item.GetListCount(); ++i) {
      const refptr<ZenItem> element = item.GetListItem(i);
      // The name is passed as a pointer into the element, which stays valid because `element`
      // holds its reference until AppendElement returns.
      AppendElement(text, indent, element->GetName().IsEmpty() ? nullptr : &element->GetName(), *element, depth,
                    names_and_texts);
    }
  } else if (const ZenHash* hash = item.GetHash()) {
    hash->ForEach([&](const GVarNode& node) {
      AppendElement(text, indent, &node.GetName(), *node.GetItem(), depth, names_and_texts);
    });
  }
  text += indent + "</ul>\n";
}
