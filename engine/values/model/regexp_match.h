// RegexpMatch: a regular expression run over a text, the result as a value.
#pragma once

#include "common/refptr.h"
#include "engine/values/model/zen_item_data.h"

// Compiles `pattern` with `flags` (see zen_regexp.h; S050 on a bad pattern)
// and matches `subject` (`length` bytes, -1: up to the NUL); S056 when a
// matching limit is reached.
// Without the g flag: on a match, a list of the whole match and every
// capture group in order, each a string, or undef for a group that took no
// part; without a match, undef.
// With g: the list of every whole match from left to right, each search
// starting where the previous match ended, or one character further after an
// empty match (so "a*" over "baaa" gives "", "aaa", "").
refptr<ZenItemData> RegexpMatch(const char* subject, int length, const char* pattern, const char* flags);
