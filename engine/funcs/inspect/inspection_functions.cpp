/*
 * Binds the script names of the inspection functions to their handlers, with the arguments each
 * accepts.
 */
#include "engine/funcs/inspect/inspection_functions.h"

#include "engine/funcs/inspect/inspection_handlers.h"

// The "_of" functions take any number of arguments and so list no types; the others take exactly
// one, which for "objtype" and "refcount" must be an object.
const FuncTableEntry kInspectionFunctions[] = {
    {"defined", inspect::Defined, 1, {kAnyType}},
    {"first_defined_of", inspect::FirstDefinedOf, kVariadic, {}},
    {"count_defined_of", inspect::CountDefinedOf, kVariadic, {}},
    {"is_set", inspect::IsSet, 1, {kAnyType}},
    {"first_set_of", inspect::FirstSetOf, kVariadic, {}},
    {"count_set_of", inspect::CountSetOf, kVariadic, {}},
    {"typeof", inspect::TypeOf, 1, {kAnyType}},
    {"objtype", inspect::ObjType, 1, {ZEN_OBJECT}},
    {"refcount", inspect::RefCount, 1, {ZEN_OBJECT}},
    {"exists", inspect::Exists, 1, {kAnyType}},
    {"delete", inspect::Delete, 1, {kAnyType}},
    {"name", inspect::Name, 1, {kAnyType}},
    {nullptr, nullptr, 0, {}},
};
