// The regular-expression functions: regexp, regexp_info, match and the
// regexp form of replace (the text forms of replace are string functions).
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kRegexpFunctions[];
