#include "engine/funcs/json/json_functions.h"

#include "engine/funcs/json/json_handlers.h"

const FuncTableEntry kJsonFunctions[] = {
    {"json_encode", json::Encode, 1, {kAnyType}},
    {"json_encode", json::Encode, 2, {kAnyType, ZEN_BOOL}},
    {"json_decode", json::Decode, 1, {ZEN_STRING}},
    {"json_decode", json::Decode, 2, {ZEN_STRING, ZEN_BOOL}},
    {nullptr, nullptr, 0, {}},
};
