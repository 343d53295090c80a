// A copy of a value that shares nothing with its source, down to the
// values inside its lists: a list's own copy shares its elements' values,
// which a reader may still mark (an expansion marks a value it encoded).
#pragma once

#include "common/refptr.h"
#include "engine/values/model/zen_item.h"

// The copy, made through the serial form; its name is the source's.
refptr<ZenItem> IndependentCopy(const ZenItem& source);
