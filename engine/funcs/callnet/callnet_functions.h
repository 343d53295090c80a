// Functions that reach the machine and the request's scopes: host names and
// addresses through the engine's DNS cache, and the listing of a scope.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kCallNetFunctions[];
