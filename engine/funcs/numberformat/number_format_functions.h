// The number parsing and formatting functions: hex of numbers and bytes,
// the strict readers parseint, parsehex and parsenumber, and format of
// texts, numbers and datetimes. No scan or print reads the process locale.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kNumberFormatFunctions[];
