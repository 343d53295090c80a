// The reference of the error catalogues (docs/errors.md): every code of the
// built-in catalogues with its class, level, title and details template, as
// the tables hold them (an application's "errors" table may give other
// texts per language, never another class or level).
#pragma once

#include <string>
#include <string_view>

#include "engine/foundation/errors/error_catalog.h"

// The reference as Markdown.
std::string ErrorReference();

// Codes separated by blanks ("S002 S046") each followed by its title:
// "S002 (Need variable name), S046 (Scope is read-only)" (a code no
// built-in catalogue has stands alone).
std::string DescribeErrorCodes(std::string_view codes);

// The built-in row of a code written as its letter and three digits
// ("S002"); null when no built-in catalogue has it.
const ErrorCatalogRow* FindBuiltinError(std::string_view code);
