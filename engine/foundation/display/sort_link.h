// Sortable column headers of the system-information tables.
//
// A table sorts by its sort letters (the request's "sort" input, first four
// characters): a lower-case letter sorts its column one way, the upper-case
// letter the other way, and the first letter that finds a difference decides.
#pragma once

#include "engine/foundation/text/gstr.h"

// The link of one column header. When the first sort letter is the column's
// letter (either case), the link flips its case (reversing the direction),
// keeps the next three letters and shows the label in bold:
//   <a href="?sort=Xabc&more"><b>label</b></a>
// otherwise the column's letter goes first, followed by the first three
// current letters:
//   <a href="?sort=xabc&more">label</a>
// The sort letters come from the request, so they are written URL-encoded:
// letters and digits stay, anything else cannot break out of the link.
// `more_query` (further query text) and `label` come from the page itself.
GStr SortLink(const char* label, char column, const char* sort, const char* more_query);
