// The list functions: length, sort, rsort, distinct, reverse, slice, one_of,
// join, split, splitw, contains, index and rindex.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kListFunctions[];
