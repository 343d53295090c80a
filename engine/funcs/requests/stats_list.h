// A request's statistics as pages get them: a list whose named elements
// follow one fixed order.
#pragma once

#include "engine/values/model/zen_item.h"

namespace requests {

// Makes `list` the list of the members of `stats` (GHttpRequest::GetStats).
void SetStatsList(ZenItem& list, const ZenItem& stats);

}  // namespace requests
