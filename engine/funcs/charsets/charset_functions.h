// The character-set conversion functions: between the system code page
// (1252), other code pages, UTF-8, UTF-16 (ansi2utf8, utf82ansi, ansi2wide,
// wide2ansi, utf82wide, wide2utf8), ASCII HTML (wide2html) and the OEM code
// page (char2oem, oem2char).
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kCharsetFunctions[];
