// The name a zmonitor or zcache block has when the template gives none: the
// page's path below the source directory, the tag's first line and a random
// number drawn when the tag is made ("%s_%d/%d"), so that a page parsed
// again starts with fresh locks and kept output.
#pragma once

#include "engine/foundation/text/gstr.h"

class ZTag;

GStr DefaultBlockName(const ZTag& tag);
