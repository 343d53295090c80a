// The COM functions (scope "com"): createobject, getactiveobject and
// adsgetobject give object values; loadtypelib makes a library's constants
// and interfaces known; properties, methods, vars and interfacename list
// what an object's class offers; generate_guid makes a GUID text.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kComFunctions[];
