// The cache functions: marking cached objects dirty or expired, declaring
// what the output being generated depends on and how long it may be kept,
// and the facts, uses, update times and list of the objects the cache holds.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kCacheFunctions[];
