// The restricted file store and temporary files: the rfs_ functions (read,
// write, list and archive files below the instance's "rfs directory",
// within "rfs quota") and the tmpfile_ functions (scratch files in the
// temporary directory).
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kFileFunctions[];
