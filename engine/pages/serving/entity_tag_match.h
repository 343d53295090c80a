// Matching a client's "If-None-Match" list against the entity tags a cached
// object served.
#pragma once

#include "engine/foundation/text/gstr.h"

// The first item of `if_none_match` (split at commas, blanks around items
// dropped) that equals a whole entry of `served` (comma-separated), a weak
// "W/" prefix ignored on both sides; false when none does. An empty item
// matches nothing, so that "x," or a lone quote never stands for content
// the client does not have. `matched` gets the item as the client wrote it.
bool MatchIfNoneMatch(const GStr& if_none_match, const GStr& served, GStr& matched);
