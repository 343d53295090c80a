// The tables of built-in functions. Each family of functions is one static,
// constant table of rows, one row per overload: the name as templates write
// it, the handler, the argument count and the type each argument must have.
// A family takes its place in the registry with an optional scope name
// ("crypt": its functions are called "crypt::name").
//
// Each row also carries what the function reference (docs/functions.md,
// written by `strovane-cli reference functions`) says of it, so that a row
// and its description change together; a test refuses a row without one.
//
// The handler contract, for every function of every family:
// - A handler gets the result holder and the arguments in order. The
//   registry has checked the count and every type whose code is not
//   kAnyType, so a fixed-count handler reads its arguments without checking
//   them again; a variadic one (kVariadic) gets any number of any type.
// - An argument the template wrote as a variable reference is a holder named
//   by that variable (lower case); arguments.AsList() gives the list form
//   when a handler needs one (it is made on that request only).
// - The result may still hold an earlier value and name: a handler that makes
//   a new value uses the setters of ZenItem (they drop the name) or Reset
//   first; one that returns an existing holder as its value assigns it
//   (name and shared value).
// - True when handled. False counts as no matching overload: the caller then
//   reports the unknown function (S005).
// - A failure is a GFuncExc made with new (reported at once), or an error
//   left on the result holder with true returned.
// - Handlers run on the thread of the request that evaluates the expression,
//   reach their context through CurrentValuesThread() and keep no state of
//   their own between calls.
#pragma once

#include <cstdint>

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

// Type codes of arguments: the value types (ZenType: ZEN_UNDEF 0 ...
// ZEN_REGEXP 10), and any type.
constexpr int32_t kAnyType = -1;
// The count of a row that takes any number of arguments.
constexpr int32_t kVariadic = -1;
// The most arguments a row can type.
constexpr int kMaxTypedArguments = 8;

using FuncHandler = bool (*)(ZenItem& result, const PositionalArguments& arguments);

// What the reference says of one row.
struct FuncDoc {
  // The arguments' names, separated by ", ": one per argument of a
  // fixed-count row ("text, start, length"); for a variadic row what it takes
  // ("value, ...").
  const char* arguments = nullptr;
  // One line: what the call does and gives.
  const char* summary = nullptr;
  // The codes of the errors the call raises itself, separated by blanks
  // ("S002 S046"); empty for none.
  const char* errors = "";
};

struct FuncTableEntry {
  const char* name;  // lower case, without scope; null ends the table
  FuncHandler handler;
  int32_t count;                      // the exact argument count, or kVariadic
  int32_t types[kMaxTypedArguments];  // of the first `count` arguments; zeros for a variadic row
  FuncDoc doc = {};
};

struct FunctionFamily {
  const char* scope;  // null: the functions are called by their names alone
  const FuncTableEntry* table;
  const char* title = nullptr;  // the family's heading in the reference
  const char* about = nullptr;  // what the reference says of all its functions, if anything
};
