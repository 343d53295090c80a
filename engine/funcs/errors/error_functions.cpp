#include "engine/funcs/errors/error_functions.h"

#include "engine/funcs/errors/error_handlers.h"

const FuncTableEntry kErrorFunctions[] = {
    {"error_categories", errors::Categories, 0, {}},
    {"error_codes", errors::Codes, 1, {ZEN_STRING}},
    {"error_format_msg", errors::FormatMessage, 1, {ZEN_STRING}},
    {"error_addrow", errors::AddRow, 1, {ZEN_LIST}},
    {"log_error", errors::LogError, 1, {ZEN_STRING}},
    {"assert", errors::Assert, 1, {kAnyType}},
    {"assert", errors::Assert, 2, {kAnyType, ZEN_STRING}},
    {nullptr, nullptr, 0, {}},
};
