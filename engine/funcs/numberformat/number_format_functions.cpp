#include "engine/funcs/numberformat/number_format_functions.h"

#include "engine/funcs/numberformat/number_format_handlers.h"

const FuncTableEntry kNumberFormatFunctions[] = {
    {"hex", numberformat::HexOfNumber, 1, {ZEN_NUMBER}},
    {"hex", numberformat::HexOfNumber, 2, {ZEN_NUMBER, ZEN_NUMBER}},
    {"hex", numberformat::HexOfBytes, 1, {ZEN_STRING}},
    {"hex", numberformat::HexOfBytes, 1, {ZEN_BINARY}},
    {"parseint", numberformat::ParseInt, 1, {ZEN_STRING}},
    {"parsehex", numberformat::ParseHex, 1, {ZEN_STRING}},
    {"parsehex", numberformat::ParseHex, 2, {ZEN_STRING, ZEN_BOOL}},
    {"parsenumber", numberformat::ParseNumber, 1, {ZEN_STRING}},
    {"format", numberformat::FormatText, 2, {ZEN_STRING, ZEN_NUMBER}},
    {"format", numberformat::FormatText, 3, {ZEN_STRING, ZEN_NUMBER, ZEN_NUMBER}},
    {"format", numberformat::FormatNumber, 2, {ZEN_NUMBER, ZEN_NUMBER}},
    {"format", numberformat::FormatNumber, 3, {ZEN_NUMBER, ZEN_NUMBER, ZEN_NUMBER}},
    {"format", numberformat::FormatDateTime, 1, {ZEN_DATETIME}},
    {"format", numberformat::FormatDateTime, 2, {ZEN_DATETIME, ZEN_STRING}},
    {nullptr, nullptr, 0, {}},
};
