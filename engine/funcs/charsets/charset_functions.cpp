#include "engine/funcs/charsets/charset_functions.h"

#include "engine/funcs/charsets/charset_handlers.h"

const FuncTableEntry kCharsetFunctions[] = {
    {"ansi2utf8", charsets::AnsiToUtf8, 1, {ZEN_STRING}},
    {"ansi2utf8", charsets::AnsiToUtf8, 2, {ZEN_STRING, ZEN_NUMBER}},
    {"utf82ansi", charsets::Utf8ToAnsi, 1, {ZEN_STRING}},
    {"utf82ansi", charsets::Utf8ToAnsi, 2, {ZEN_STRING, ZEN_NUMBER}},
    {"ansi2wide", charsets::AnsiToWide, 1, {ZEN_STRING}},
    {"ansi2wide", charsets::AnsiToWide, 2, {ZEN_STRING, ZEN_NUMBER}},
    {"wide2ansi", charsets::WideToAnsi, 1, {ZEN_BINARY}},
    {"wide2ansi", charsets::WideToAnsi, 2, {ZEN_BINARY, ZEN_NUMBER}},
    {"utf82wide", charsets::Utf8ToWide, 1, {ZEN_STRING}},
    {"wide2utf8", charsets::WideToUtf8, 1, {ZEN_BINARY}},
    {"wide2html", charsets::WideToHtml, 1, {ZEN_BINARY}},
    {"char2oem", charsets::CharToOem, 1, {ZEN_STRING}},
    {"oem2char", charsets::OemToChar, 1, {ZEN_STRING}},
    {nullptr, nullptr, 0, {}},
};
