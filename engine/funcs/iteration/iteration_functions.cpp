#include "engine/funcs/iteration/iteration_functions.h"

#include "engine/funcs/iteration/iteration_handlers.h"

const FuncTableEntry kIterationFunctions[] = {
    {"map", iteration::MapList, 3, {ZEN_LIST, kAnyType, ZEN_STRING}},
    {"map", iteration::MapList, 4, {ZEN_LIST, kAnyType, ZEN_STRING, ZEN_STRING}},
    {"map", iteration::MapHash, 3, {ZEN_HASH, kAnyType, ZEN_STRING}},
    {"map", iteration::MapHash, 4, {ZEN_HASH, kAnyType, ZEN_STRING, ZEN_STRING}},
    {"grep", iteration::GrepList, 3, {ZEN_LIST, kAnyType, ZEN_STRING}},
    {"grep", iteration::GrepList, 4, {ZEN_LIST, kAnyType, ZEN_STRING, ZEN_NUMBER}},
    {"grep", iteration::GrepHash, 3, {ZEN_HASH, kAnyType, ZEN_STRING}},
    {"grep", iteration::GrepHash, 4, {ZEN_HASH, kAnyType, ZEN_STRING, ZEN_NUMBER}},
    {"iter", iteration::Iter, 0, {}},
    {"iter", iteration::Iter, 1, {ZEN_STRING}},
    {"eval", iteration::Eval, 1, {ZEN_STRING}},
    {nullptr, nullptr, 0, {}},
};
