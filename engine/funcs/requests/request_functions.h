// The request, response and server functions: the response's status,
// headers, cookies, body and compression; input variables and a POST body
// read field by field; running requests; the application's health, load
// and averaged rates; memory, disk space, content types and full paths.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kRequestFunctions[];
