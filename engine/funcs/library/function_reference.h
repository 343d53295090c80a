// The reference of the built-in functions (docs/functions.md): every family
// in registration order, each function with its signatures, what each does
// and the errors it raises, all taken from the rows of the tables.
#pragma once

#include <span>
#include <string>

#include "engine/funcs/registry/func_table.h"

// The reference of `families` as Markdown.
std::string FunctionReference(std::span<const FunctionFamily> families);

// How the reference writes a row's signature: the name (with "scope::"),
// then each argument's type and name ("substr(string text, number start)"),
// or what a variadic row takes.
std::string DocumentedSignature(const char* scope, const FuncTableEntry& row);
