// The iteration functions: map and grep run an expression text over each
// element of a list or entry of a hash, iter tells which round of an
// iterating scope runs, eval evaluates one expression text.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kIterationFunctions[];
