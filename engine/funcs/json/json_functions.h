// JSON: values written as JSON text for browser scripts and web services, and
// JSON text read back into values.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kJsonFunctions[];
