#include "engine/funcs/csv/csv_functions.h"

#include "engine/funcs/csv/csv_handlers.h"

const FuncTableEntry kCsvFunctions[] = {
    {"csv_decode", csv::Decode, 1, {ZEN_STRING}},
    {"csv_decode", csv::Decode, 2, {ZEN_STRING, ZEN_BOOL}},
    {"csv_decode", csv::Decode, 2, {ZEN_STRING, ZEN_STRING}},
    {"csv_decode", csv::Decode, 3, {ZEN_STRING, ZEN_STRING, ZEN_BOOL}},
    {"csv_decode", csv::Decode, 3, {ZEN_STRING, ZEN_BOOL, ZEN_STRING}},
    {"csv_decode", csv::Decode, 2, {ZEN_STRING, ZEN_LIST}},
    {"csv_decode", csv::Decode, 2, {ZEN_STRING, ZEN_HASH}},
    {"csv_decode", csv::Decode, 1, {ZEN_BINARY}},
    {"csv_decode", csv::Decode, 2, {ZEN_BINARY, ZEN_BOOL}},
    {"csv_decode", csv::Decode, 2, {ZEN_BINARY, ZEN_STRING}},
    {"csv_decode", csv::Decode, 3, {ZEN_BINARY, ZEN_STRING, ZEN_BOOL}},
    {"csv_decode", csv::Decode, 3, {ZEN_BINARY, ZEN_BOOL, ZEN_STRING}},
    {"csv_decode", csv::Decode, 2, {ZEN_BINARY, ZEN_LIST}},
    {"csv_decode", csv::Decode, 2, {ZEN_BINARY, ZEN_HASH}},
    {"decode_csv", csv::Decode, 1, {ZEN_STRING}},
    {"decode_csv", csv::Decode, 2, {ZEN_STRING, ZEN_BOOL}},
    {"decode_csv", csv::Decode, 1, {ZEN_BINARY}},
    {"decode_csv", csv::Decode, 2, {ZEN_BINARY, ZEN_BOOL}},
    {"csv_encode", csv::Encode, 1, {kAnyType}},
    {"csv_encode", csv::Encode, 2, {kAnyType, ZEN_STRING}},
    {"csv_encode", csv::Encode, 2, {ZEN_LIST, ZEN_STRING}},
    {"csv_encode", csv::Encode, 2, {ZEN_LIST, ZEN_BOOL}},
    {"csv_encode", csv::Encode, 3, {ZEN_LIST, ZEN_STRING, ZEN_BOOL}},
    {"csv_encode", csv::Encode, 3, {ZEN_LIST, ZEN_BOOL, ZEN_STRING}},
    {"xml2list", csv::XmlToList, 1, {ZEN_STRING}},
    {"xml2list", csv::XmlToList, 2, {ZEN_STRING, ZEN_BOOL}},
    {nullptr, nullptr, 0, {}},
};
