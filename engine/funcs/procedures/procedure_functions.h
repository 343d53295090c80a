// callproc(procedure[, file], arguments): runs a template procedure as the
// tag "@[file/]procedure" would, inside the page part being run, its output
// going to the request; false, and nothing run, outside a page part.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kProcedureFunctions[];
