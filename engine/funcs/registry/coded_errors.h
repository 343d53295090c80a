// Making and raising the catalogued errors handlers report, with their text
// attributes, in one call.
#pragma once

#include <initializer_list>
#include <utility>

#include "common/refptr.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/text/gstr.h"

using ErrorTexts = std::initializer_list<std::pair<const char*, GStr>>;

// The catalogue entry `kind` `code` ('R', 7 is R007) with `attributes`.
refptr<GErrMsg> CodedError(char kind, int code, ErrorTexts attributes = {});

// Throws CodedError as a GFuncExc.
[[noreturn]] void RaiseCoded(char kind, int code, ErrorTexts attributes = {});
