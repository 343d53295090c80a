// The families of built-in functions, in the order they are registered. The
// order decides only the order of overloads within one key, and no key is in
// two families; nothing registers after start-up.
//
// A new family:
// 1. a folder below engine/funcs/ with its one table (`const FuncTableEntry
//    kXxxFunctions[]`, ended by a row with a null name), its handlers and a
//    CMakeLists.txt making kestro_engine_funcs_<folder> on
//    kestro_engine_funcs_registry;
// 2. its add_subdirectory in engine/funcs/CMakeLists.txt and its library in
//    this folder's DEPS;
// 3. one line below, in its place, with its scope name or nullptr.
#include "engine/funcs/library/function_library.h"
#include "engine/funcs/valueinfo/value_info_functions.h"

namespace {

const FunctionFamily kFamilies[] = {
    // The core library: values and variables, scopes, iteration, lists,
    // strings, character sets, regular expressions, numbers, dates.
    {nullptr, kValueInfoFunctions},
    // Then requests, responses, sessions, caching, identities and rights,
    // errors, codecs, procedures, network; the database functions;
    // compression and ZIP archives; the restricted file store and temporary
    // files; "sms", "com", "smtp", "msxml", "crypt", "gd", "img".
};

}  // namespace

std::span<const FunctionFamily> FunctionFamilies() { return kFamilies; }
