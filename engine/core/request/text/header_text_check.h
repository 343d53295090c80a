// Response header names and values go out as they are, so a line break in
// one would end the header early and let the rest become headers or body
// of its own. Text from templates is refused before it gets there.
#pragma once

#include "engine/foundation/text/gstr.h"

// Raises GFuncExc S004 naming the header when `name` or `value` holds CR or
// LF.
void CheckHeaderText(const GStr& name, const GStr& value);
