#include "engine/funcs/compression/compression_functions.h"

#include "engine/funcs/compression/compression_handlers.h"

const FuncTableEntry kCompressionFunctions[] = {
    {"gzip", compression::Gzip, 1, {ZEN_BINARY}},
    {"gzip", compression::Gzip, 2, {ZEN_BINARY, ZEN_NUMBER}},
    {"gunzip", compression::Gunzip, 1, {ZEN_BINARY}},
    {"zip", compression::Zip, 1, {ZEN_LIST}},
    {"zip", compression::Zip, 2, {ZEN_LIST, ZEN_STRING}},
    {"unzip", compression::Unzip, 1, {ZEN_BINARY}},
    {"unzip", compression::Unzip, 2, {ZEN_BINARY, ZEN_STRING}},
    {nullptr, nullptr, 0, {}},
};
