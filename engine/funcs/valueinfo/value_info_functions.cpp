#include "engine/funcs/valueinfo/value_info_functions.h"

#include "engine/funcs/valueinfo/value_info_handlers.h"

const FuncTableEntry kValueInfoFunctions[] = {
    {"defined", valueinfo::Defined, 1, {kAnyType}},
    {"first_defined_of", valueinfo::FirstDefinedOf, kVariadic, {}},
    {"count_defined_of", valueinfo::CountDefinedOf, kVariadic, {}},
    {"is_set", valueinfo::IsSet, 1, {kAnyType}},
    {"first_set_of", valueinfo::FirstSetOf, kVariadic, {}},
    {"count_set_of", valueinfo::CountSetOf, kVariadic, {}},
    {"typeof", valueinfo::TypeOf, 1, {kAnyType}},
    {"objtype", valueinfo::ObjType, 1, {ZEN_OBJECT}},
    {"refcount", valueinfo::RefCount, 1, {ZEN_OBJECT}},
    {"exists", valueinfo::Exists, 1, {kAnyType}},
    {"delete", valueinfo::Delete, 1, {kAnyType}},
    {"name", valueinfo::Name, 1, {kAnyType}},
    {nullptr, nullptr, 0, {}},
};
