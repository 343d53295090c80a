// The compression functions: gzip and gunzip (the gzip form of a value and
// back), zip and unzip (a ZIP archive of a list of entries, as a binary
// value, and back).
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kCompressionFunctions[];
