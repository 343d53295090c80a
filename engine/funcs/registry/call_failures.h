// What the registry adds to the failure of a fixed-count overload on its way
// to the caller.
#pragma once

#include <exception>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/host/function_registry.h"

// Sets "func" to `name` (the function as called) and adds the debug text
// "Function arguments:\n" with the arguments as nested HTML lists. Names and
// texts are escaped: arguments are often the client's input, and the debug
// text reaches error pages as HTML.
void AddArgumentDump(GFuncExc& failure, const char* name, const PositionalArguments& arguments);

// Writes "Caught std::exception '<type>':\n\t<message>\n\twhen calling
// function '<name>'\n\tat <script location>" to the error log, message and
// name made safe for a log line.
void LogStandardException(const std::exception& failure, const char* name);
