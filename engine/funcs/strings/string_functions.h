// The string functions: character codes (chr, asc), case (toupper,
// tolower), white space (strip_ws), cutting (substr, spaninclude,
// spanexclude), plain and binary replace, line ends (lf2crlf, crlf2lf),
// md5_hash, is_valid_ip and expand.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kStringFunctions[];
