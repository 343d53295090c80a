// Functions that reach the engine and the machine: the thread's trace file,
// the request's scopes, host names and addresses through the engine's DNS
// cache, numbered URLs in the session.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kCallNetFunctions[];
