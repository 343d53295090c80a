// %NAME% references of a stored text replaced by the environment's values,
// as an expandable registry string reads.
#pragma once

#include "engine/foundation/text/gstr.h"

// An unknown name and a lone '%' stay as written; "%%" is no escape.
GStr ExpandEnvironmentReferences(const char* text);
