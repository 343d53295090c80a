// The order of the rows of the cache page, by the page's sort letters.
//
// The letters live with the calling thread, so pages drawn at the same time
// on several threads sort independently. A lower-case letter orders texts
// and times ascending and counts and measures descending; its upper-case
// form reverses that; the first letter that tells two objects apart decides
// and letters that name no column are skipped:
//   n name, t class (both in any case), e pending expiry text, m changed
//   time; p refreshes; q requests per refresh; i refreshes per request;
//   c refreshes per hour; d seconds between refreshes; and the run figures
//   r, o, h, z, u, k, w, s, a, f (requests, runs, client cache hits, total,
//   user, kernel, database wait, slowest, average, fastest).
#pragma once

#include "engine/foundation/text/gstr.h"
#include "engine/objects/cache/cached_object.h"

// The calling thread's sort letters ("" until set).
void SetDisplaySortLetters(const GStr& letters);
const GStr& GetDisplaySortLetters();

// Whether `a` comes after `b` on the page, by the calling thread's letters.
bool CompareForDisplay(CachedObject& a, CachedObject& b);
