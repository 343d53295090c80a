// The scope, list and hash conversion functions: scope2list, scope2hash,
// list2scope, hash2scope, query2list, list2query, keys, values, list2html
// and hash2html.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kConversionFunctions[];
