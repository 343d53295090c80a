// Named parameters: a list or hash value of options that a function takes as
// one argument (csv_decode's "options", smtp::send's "header"), checked
// against a static table of the parameters it knows, and read one by one.
//
// Names compare without regard to case: a list element by its name, a hash
// entry by its key.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

constexpr int kMaxParamTypes = 8;

struct FuncParamEntry {
  const char* name;  // null ends the table
  bool required;
  int32_t types[kMaxParamTypes];  // the value types it takes; 0 marks an empty slot
};

// Checks `options` against `table` and raises GFuncExc (reported) at the first
// violation, with "func" = `function` and "argname" = `argument`:
// - S047 with "paramname": a required parameter is missing (checked first,
//   in table order);
// - S048 with "paramname": a hash entry (in walking order) or list element
//   (in order) that the table lacks; an element without name has the empty
//   name;
// - S049 with "paramname" and "paramtype" (the value's type name): a value
//   of a type the row does not take; an optional parameter may be undef.
// Options that are neither list nor hash pass after the first check.
void ValidateFuncArgParams(const ZenItem& options, const char* function, const char* argument,
                           const FuncParamEntry* table);

// One parameter of `options` (null: none): `fallback` when absent; false, 0
// or "" when present without value; else its truth value, number or text.
bool GetParamBool(const ZenItem* options, const char* name, bool fallback);
// True when `options` has the parameter, with or without value.
bool HasParam(const ZenItem* options, const char* name);
double GetParamNumber(const ZenItem* options, const char* name, double fallback);
GStr GetParamString(const ZenItem* options, const char* name, const char* fallback);
