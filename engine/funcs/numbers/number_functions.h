// The number functions: precision (prec, setprec), integer parts and
// rounding (int, ceil, floor, round for numbers and datetimes), extremes
// (min, max), abs, sign, powers, roots, logarithms and trigonometry, the
// constants e and pi, and uniform random integers (random).
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kNumberFunctions[];
