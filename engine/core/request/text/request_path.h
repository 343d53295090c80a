// The path info of a request as the engine uses it: every backslash a
// slash, and no doubled slash left ("\a\\b//c" is "/a/b/c").
#pragma once

#include "engine/foundation/text/gstr.h"

GStr NormalizePathInfo(GStr path);
