// The error functions: the catalogues' letters and codes, a code's message
// formatted for the request, adding an error to the request, writing to the
// error log, and assert.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kErrorFunctions[];
