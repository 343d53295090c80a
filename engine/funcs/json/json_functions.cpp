/*
 * Binds the script names json_encode and json_decode to their handlers. Each name has two rows
 * that differ in argument count and share one handler, so the handler itself must tell whether the
 * flag was given.
 */
#include "engine/funcs/json/json_functions.h"

#include "engine/funcs/json/json_handlers.h"

// Rows of one name stay adjacent, or the reference repeats their heading; the null name ends a
// walk.
const FuncTableEntry kJsonFunctions[] = {
    {"json_encode", json::Encode, 1, {kAnyType},
     {"value",
      "value as compact JSON: a list with a named item and a hash as an object, other lists as arrays, dates as "
      "text, undef as null; binaries, regexps and objects are refused.", "S055 W013"}},
    {"json_encode", json::Encode, 2, {kAnyType, ZEN_BOOL},
     {"value, indent",
      "As json_encode(value); indent true puts each member on a line of its own, indented two blanks "
      "a level.", "S055 W013"}},
    {"json_decode", json::Decode, 1, {ZEN_STRING},
     {"text",
      "The value of a JSON document: objects as lists of named items, arrays as lists, null as undef.", "S045 S017"}},
    {"json_decode", json::Decode, 2, {ZEN_STRING, ZEN_BOOL},
     {"text, hash_mode", "As json_decode(text); hash_mode true reads objects as hashes.", "S045 S017"}},
    {nullptr, nullptr, 0, {}},
};
