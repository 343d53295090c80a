// The value and variable inspection functions: defined, is_set, their
// variadic forms first_defined_of, count_defined_of, first_set_of and
// count_set_of, typeof, objtype, refcount, exists, delete and name.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kValueInfoFunctions[];
