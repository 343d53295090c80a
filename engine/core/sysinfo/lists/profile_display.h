// The run statistics of a profile (GProfile) on the system-information
// pages: as the cells of a table row, with their plain or sortable column
// heads, or as a text block.
//
// "Requests" are runs plus client cache hits. With the cache-hit columns a
// row also shows the hit percentage ("CHit") and the runs ("Output").
#pragma once

#include "engine/foundation/text/gstr.h"

class GHttpRequest;
class GProfile;

// The text form: nothing for a profile without requests; otherwise
// "\nProfile data:\n" and one tab-indented line per figure. The table form:
// the cells after the caller's name cell, ending the row.
GStr FormatProfile(GProfile& profile, bool text_form, bool cache_hit_columns);
void DisplayProfile(GHttpRequest& request, GProfile& profile, bool text_form, bool cache_hit_columns);

// The plain column heads; nothing in text form.
GStr FormatProfileHeader(bool text_form, bool cache_hit_columns);

// The column heads as sort links on the letters 'r' ('h', 'o'), 'f', 'a',
// 's', 'w', 'k', 'u', 'z', carrying `more_query` (already encoded), ending
// the row.
GStr FormatProfileSortHeader(const char* sort, const char* more_query, bool cache_hit_columns);
void DisplayProfileSortHeader(GHttpRequest& request, const char* sort, const char* more_query,
                              bool cache_hit_columns);

// How `a` compares with `b` in the column of the lower-case sort `letter`
// (below 0 when a's figure is smaller); 0 for a letter that names no
// statistics column.
int CompareProfileColumn(GProfile& a, GProfile& b, char letter);
