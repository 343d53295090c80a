/*
 * Binds the names of the inspection functions to their handlers and carries the help text for
 * each. Some handlers look at the value of an argument, others at the variable it was written as,
 * which is why even exists, delete and name accept any type here.
 */
#include "engine/funcs/valueinfo/value_info_functions.h"

#include "engine/funcs/valueinfo/value_info_handlers.h"

// Each row holds name, handler, argument count and types, then the argument names, the description
// and, where there are some, the error codes. The variadic rows leave the type list empty because
// their number of arguments is open. Only objtype and refcount are bound to objects; the other
// rows with one argument take any type, so that undef can reach defined. The null row closes the
// table, so new rows belong above it.
const FuncTableEntry kValueInfoFunctions[] = {
    {"defined", valueinfo::Defined, 1, {kAnyType},
     {"value", "True when value has a value other than undef; a missing variable is undef here, not an error."}},
    {"first_defined_of", valueinfo::FirstDefinedOf, kVariadic, {},
     {"value, ...",
      "The first defined argument (or item of a single list argument), with its variable name; undef when there "
      "is none."}},
    {"count_defined_of", valueinfo::CountDefinedOf, kVariadic, {},
     {"value, ...", "How many arguments (or items of a single list argument) are defined."}},
    {"is_set", valueinfo::IsSet, 1, {kAnyType},
     {"value",
      "True when value is set: a true bool, a number other than 0, a non-empty string, list, hash or binary, a "
      "datetime with a date or time, any regexp or object."}},
    {"first_set_of", valueinfo::FirstSetOf, kVariadic, {},
     {"value, ...",
      "The first set argument (or item of a single list argument), with its variable name; undef when there is "
      "none."}},
    {"count_set_of", valueinfo::CountSetOf, kVariadic, {},
     {"value, ...", "How many arguments (or items of a single list argument) are set."}},
    {"typeof", valueinfo::TypeOf, 1, {kAnyType},
     {"value",
      "The name of value's type: undef, bool, number, string, datetime, identifier, list, binary, object, hash or "
      "regexp."}},
    {"objtype", valueinfo::ObjType, 1, {ZEN_OBJECT},
     {"object",
      "The kind of object the value holds, as the object names it (`COM` for an automation object).", "S043"}},
    {"refcount", valueinfo::RefCount, 1, {ZEN_OBJECT},
     {"object", "How many other references the object has besides this argument.", "S043"}},
    {"exists", valueinfo::Exists, 1, {kAnyType},
     {"variable",
      "True when the variable exists; it is named by the argument written as a variable, or by the text of a "
      "string (`\"session::user\"`). A missing scope gives false.", "S002"}},
    {"delete", valueinfo::Delete, 1, {kAnyType},
     {"variable",
      "Deletes the variable written as the argument (`scope::name.member` too) and gives true when it was there; "
      "a read-only scope keeps it.", "S002 S041 S046"}},
    {"name", valueinfo::Name, 1, {kAnyType},
     {"variable",
      "The variable name the argument was written with, each list position `.#n` replaced by the name of that "
      "element: `name(a.#2)` gives `a.total`."}},
    {nullptr, nullptr, 0, {}},
};
