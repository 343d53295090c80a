/*
 * Binds the names of the string functions to their handlers by argument count and types. A name
 * has several rows where it takes several forms: substr has one handler for strings and one for
 * binaries, while the forms with and without a count share a handler that looks at the argument
 * count.
 */
#include "engine/funcs/strings/string_functions.h"

#include "engine/funcs/strings/string_handlers.h"

// The handlers read their arguments by the types listed here without testing them again, so row
// and handler must change together. Md5HashRaw is the exception: it serves two rows and asks for
// the type itself.
const FuncTableEntry kStringFunctions[] = {
    {"chr", strings::Chr, 1, {ZEN_NUMBER}},
    {"asc", strings::AscOfString, 1, {ZEN_STRING}},
    {"asc", strings::AscOfBinary, 1, {ZEN_BINARY}},
    {"toupper", strings::ToUpper, 1, {ZEN_STRING}},
    {"tolower", strings::ToLower, 1, {ZEN_STRING}},
    {"strip_ws", strings::StripWs, 2, {ZEN_STRING, ZEN_STRING}},
    {"substr", strings::SubstrOfString, 2, {ZEN_STRING, ZEN_NUMBER}},
    {"substr", strings::SubstrOfBinary, 2, {ZEN_BINARY, ZEN_NUMBER}},
    {"substr", strings::SubstrOfString, 3, {ZEN_STRING, ZEN_NUMBER, ZEN_NUMBER}},
    {"substr", strings::SubstrOfBinary, 3, {ZEN_BINARY, ZEN_NUMBER, ZEN_NUMBER}},
    {"replace", strings::ReplaceText, 3, {ZEN_STRING, ZEN_STRING, ZEN_STRING}},
    {"replace", strings::ReplaceBytes, 3, {ZEN_BINARY, ZEN_BINARY, ZEN_BINARY}},
    {"replace", strings::ReplaceBytes, 4, {ZEN_BINARY, ZEN_BINARY, ZEN_BINARY, ZEN_NUMBER}},
    {"spaninclude", strings::SpanInclude, 2, {ZEN_STRING, ZEN_STRING}},
    {"spaninclude", strings::SpanInclude, 3, {ZEN_STRING, ZEN_STRING, ZEN_NUMBER}},
    {"spanexclude", strings::SpanExclude, 2, {ZEN_STRING, ZEN_STRING}},
    {"spanexclude", strings::SpanExclude, 3, {ZEN_STRING, ZEN_STRING, ZEN_NUMBER}},
    {"lf2crlf", strings::LfToCrlf, 1, {ZEN_STRING}},
    {"crlf2lf", strings::CrlfToLf, 1, {ZEN_STRING}},
    {"md5_hash", strings::Md5HashTyped, 1, {kAnyType}},
    {"md5_hash", strings::Md5HashRaw, 2, {ZEN_STRING, ZEN_BOOL}},
    {"md5_hash", strings::Md5HashRaw, 2, {ZEN_BINARY, ZEN_BOOL}},
    {"is_valid_ip", strings::IsValidIp, 1, {ZEN_STRING}},
    {"expand", strings::Expand, 1, {ZEN_STRING}},
    {nullptr, nullptr, 0, {}},
};
