// The date and time functions: the current time, local time and UTC, Unix
// times, the parts of a date, building, formatting and parsing dates, and
// the time of day in seconds.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kDateFunctions[];
