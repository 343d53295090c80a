// Cutting, replacing, converting and checking texts as templates do it.
#include <gtest/gtest.h>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/function_cases.h"

namespace {

constexpr FunctionCase kCases[] = {
    // chr and asc: codes are truncated and taken as unsigned.
    {"", "chr(65)", "string A"},
    {"", "chr(65.9)", "string A"},
    {"", "chr(0)", "string "},
    {"", "chr(256)", "undef"},
    {"", "chr(-1)", "undef"},
    {"", "chr(t::nan())", "undef"},
    {"", "asc(\"\")", "number/0 0"},
    {"", "asc(\"\xC8x\")", "number/0 200"},
    {"", "asc((binary)\"\xC8\")", "number/0 200"},
    {"", "asc((binary)\"\")", "number/0 0"},
    // Case by the 1252 table: the accented letters of the code page too.
    {"", "toupper(\"\xFF\x9A\xE4-a\")", "string \x9F\x8A\xC4-A"},
    {"", "tolower(\"\x9F\x8A\xC4\xDF-A\")", "string \xFF\x9A\xE4\xDF-a"},
    // strip_ws: the steps run in the order L, T, A, M whatever the letters' order.
    {"", "strip_ws(\"  a\\t\\tb\\n\\n\", \"lt\")", "string a\t\tb"},
    {"", "strip_ws(\"  a\\t\\tb\\n\\n\", \"TL\")", "string a\t\tb"},
    {"", "strip_ws(\"  a\\t\\tb\\n\\n\", \"m\")", "string  a\tb\n"},
    {"", "strip_ws(\"  a\\t\\tb\\n\\n\", \"a\")", "string ab"},
    {"", "strip_ws(\"a \\t b\", \"m\")", "string a \t b"},
    {"", "strip_ws(\" a \", \"xyz\")", "string  a "},
    {"", "strip_ws(\"\\r\\r\", \"lt\")", "string "},
    // substr: strings and binaries.
    {"", "substr(\"abcdef\", -2)", "string ef"},
    {"", "substr(\"abcdef\", -20)", "string abcdef"},
    {"", "substr(\"abcdef\", 10)", "string "},
    {"", "substr(\"abcdef\", 1, 2)", "string bc"},
    {"", "substr(\"abcdef\", 1, -5)", "string bcdef"},
    {"", "substr(\"abcdef\", 4, 100)", "string ef"},
    {"", "substr(\"abcdef\", 2, 0)", "string "},
    {"", "substr((binary)\"abcdef\", 2, 100)", "binary cdef"},
    {"", "substr((binary)\"abcdef\", -1)", "binary f"},
    {"", "substr((binary)\"abc\", 9, 1)", "binary "},
    {"", "substr((binary)\"\", 0)", "binary "},
    // replace of texts: left to right, non-overlapping, case-sensitive.
    {"", "replace(\"aaa\", \"aa\", \"b\")", "string ba"},
    {"", "replace(\"aaa\", \"\", \"b\")", "string aaa"},
    {"", "replace(\"aAa\", \"a\", \"xy\")", "string xyAxy"},
    {"", "replace(\"abc\", \"abc\", \"\")", "string "},
    {"", "replace(\"abab\", \"ab\", \"abab\")", "string abababab"},
    // replace of bytes, with and without a limit.
    {"", "replace((binary)\"xyxy\", (binary)\"x\", (binary)\"zz\", 1)", "binary zzyxy"},
    {"", "replace((binary)\"xyxy\", (binary)\"x\", (binary)\"zz\")", "binary zzyzzy"},
    {"", "replace((binary)\"xyxy\", (binary)\"x\", (binary)\"zz\", 0)", "binary xyxy"},
    {"", "replace((binary)\"xyxy\", (binary)\"x\", (binary)\"zz\", -7)", "binary zzyzzy"},
    {"", "replace((binary)\"xyxy\", (binary)\"\", (binary)\"zz\")", "binary xyxy"},
    {"", "replace((binary)\"\", (binary)\"x\", (binary)\"zz\")", "binary "},
    {"", "replace((binary)\"xyxy\", (binary)\"y\", (binary)\"\")", "binary xx"},
    // A limit far beyond the occurrences sizes nothing by it.
    {"", "replace((binary)\"xyxy\", (binary)\"x\", (binary)\"zzzzzzzz\", 2147483647)",
     "binary zzzzzzzzyzzzzzzzzy"},
    {"", "replace((binary)\"xyxy\", (binary)\"xyxy\", (binary)\"q\", 2147483647)", "binary q"},
    // spaninclude and spanexclude.
    {"", "spaninclude(\"aabbcd\", \"ab\")", "string aabb"},
    {"", "spaninclude(\"aabbcd\", \"ab\", 2)", "string bb"},
    {"", "spaninclude(\"aabbcd\", \"ab\", -2)", "string "},
    {"", "spaninclude(\"aabbcd\", \"abcd\", -100)", "string aabbcd"},
    {"", "spaninclude(\"aabbcd\", \"ab\", 6)", "string "},
    {"", "spanexclude(\"key=value\", \"=\")", "string key"},
    {"", "spanexclude(\"key=value\", \"=\", 4)", "string value"},
    {"", "spanexclude(\"key\", \"\")", "string key"},
    // Line ends.
    {"", "lf2crlf(\"a\\nb\\r\\n\")", "string a\r\nb\r\r\n"},
    {"", "crlf2lf(\"a\\r\\nb\\rc\\r\")", "string a\nb\rc\r"},
    // md5_hash: the typed digest text, or the raw text or bytes with the flag.
    {"", "md5_hash(\"abc\", true)", "string 900150983cd24fb0d6963f7d28e17f72"},
    {"", "md5_hash((binary)\"abc\", true)", "string 900150983cd24fb0d6963f7d28e17f72"},
    {"", "md5_hash(undef)", "string d41d8cd98f00b204e9800998ecf8427e"},
    {"", "md5_hash(nosuch)", "string d41d8cd98f00b204e9800998ecf8427e"},
    {"", "md5_hash(\"abc\") == md5_hash(\"abc\", false)", "bool true"},
    {"", "md5_hash(\"abc\") != md5_hash(\"abc\", true)", "bool true"},
    {"", "md5_hash(1) != md5_hash(\"1\")", "bool true"},
    // is_valid_ip: the rules of the C scan "%d.%d.%d.%d%n".
    {"", "is_valid_ip(\"192.168.0.1\")", "bool true"},
    {"", "is_valid_ip(\"001.002.003.004\")", "bool true"},
    {"", "is_valid_ip(\" 1.2.3.4\")", "bool true"},
    {"", "is_valid_ip(\"1. 2.+3.4\")", "bool true"},
    {"", "is_valid_ip(\"256.1.1.1\")", "bool false"},
    {"", "is_valid_ip(\"1.2.3\")", "bool false"},
    {"", "is_valid_ip(\"1.2.3.4 \")", "bool false"},
    {"", "is_valid_ip(\"1.2.3.-4\")", "bool false"},
    {"", "is_valid_ip(\"1.2.3.4.5\")", "bool false"},
    {"", "is_valid_ip(\"1 .2.3.4\")", "bool false"},
    {"", "is_valid_ip(\"  001.002.003.004\")", "bool false"},
    {"", "is_valid_ip(\"99999999999.1.1.1\")", "bool false"},
    {"", "is_valid_ip(\"\")", "bool false"},
    // expand against the request's variables.
    {"", "expand(\"no references\")", "string no references"},
    {"x = 5;", "expand(\"x=$x, ${1+1}, \\\\$x\")", "string x=5, 2, $x"},
    {"", "expand(\"${1+}\")", "!S004"},
};

TEST(StringFunctions, Cases) { RunCases(FunctionFamilies(), kCases); }

}  // namespace
