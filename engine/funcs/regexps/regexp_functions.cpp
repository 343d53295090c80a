#include "engine/funcs/regexps/regexp_functions.h"

#include "engine/funcs/regexps/regexp_handlers.h"

const FuncTableEntry kRegexpFunctions[] = {
    {"regexp", regexps::MakeRegexp, 1, {ZEN_STRING}},
    {"regexp", regexps::MakeRegexp, 2, {ZEN_STRING, ZEN_STRING}},
    {"regexp_info", regexps::DescribeRegexp, 1, {ZEN_REGEXP}},
    {"match", regexps::MatchTextFirst, 2, {ZEN_STRING, ZEN_REGEXP}},
    {"match", regexps::MatchRegexpFirst, 2, {ZEN_REGEXP, ZEN_STRING}},
    {"replace", regexps::Replace, 3, {ZEN_STRING, ZEN_REGEXP, ZEN_STRING}},
    {nullptr, nullptr, 0, {}},
};
