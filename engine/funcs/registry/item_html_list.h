// ItemToHtmlList: a value as nested HTML lists, for the argument dump of a
// failed call and the list functions that render values as HTML.
//
// Appends indent "<ul>\n", then for each element of a list (or entry of a
// hash, in walking order) indent "  <li>", the element's name and " = "
// (a hash entry's always, a list element's when it has one),
// "<i>(<type name>)</i>" and then: for a list, "\n" and the list rendered one
// level deeper; for a binary, "[<n> bytes of binary data]\n"; for anything
// else its text form and "\n" (a hash inside shows as "{hash(n/m)}"); and
// last indent "</ul>\n". The indent is two blanks per level (`depth` 0 at the
// top). Any other value gives the empty list.
#pragma once

#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

enum class HtmlListText {
  kAsIs,     // names and texts written as they are (their HTML is the page's)
  kEscaped,  // names and texts HTML-escaped (outside text shown on a page)
};

void ItemToHtmlList(const ZenItem& item, GStr& text, int depth, HtmlListText names_and_texts);
