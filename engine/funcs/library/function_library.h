// The function library: every family of built-in functions, registered in
// one registry that hosts install at start-up.
#pragma once

#include <span>

#include "engine/funcs/registry/func_table.h"

// The families in registration order (function_families.cpp).
std::span<const FunctionFamily> FunctionFamilies();

// Makes the registry of every family on the first call (the same one on
// every later call) and installs it as the engine's function registry. It
// stays for the process: threads may call functions until the very end.
void InstallFunctionLibrary();
