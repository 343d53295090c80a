// Spreadsheet data as comma-separated text, read into lists of rows and
// written from them; small XML documents read as nested lists.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kCsvFunctions[];
