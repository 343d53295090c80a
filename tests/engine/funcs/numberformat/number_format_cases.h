// The case table of the number parsing and formatting functions, shared by
// the test that runs it in the C locale and the one that runs it under a
// German locale (decimal comma), which must give the same texts.
#pragma once

#include "tests/engine/funcs/function_cases.h"

constexpr FunctionCase kNumberFormatCases[] = {
    // hex of numbers: 64-bit two's complement, zero-padded.
    {"", "hex(255)", "string FF"},
    {"", "hex(255, 4)", "string 00FF"},
    {"", "hex(255, -4)", "string FF"},
    {"", "hex(-1)", "string FFFFFFFFFFFFFFFF"},
    {"", "hex(1.9)", "string 1"},
    {"", "hex(0)", "string 0"},
    {"", "hex(pow(10, 30))", "string 8000000000000000"},
    {"", "hex(t::nan())", "string 8000000000000000"},
    {"", "hex(1, 2000000)", "!W030 func=hex"},
    // hex of bytes.
    {"", "hex(\"AB\")", "string 4142"},
    {"", "hex((binary)\"\xFF\")", "string FF"},
    {"", "hex((binary)\"\")", "string "},
    // parseint: "%d", then only blanks.
    {"", "parseint(\"42  \")", "number/0 42"},
    {"", "parseint(\" -7\")", "number/0 -7"},
    {"", "parseint(\"+7\")", "number/0 7"},
    {"", "parseint(\"42x\")", "undef"},
    {"", "parseint(\"4.2\")", "undef"},
    {"", "parseint(\"42\\t\")", "undef"},
    {"", "parseint(\"\")", "undef"},
    {"", "parseint(\"-2147483648\")", "number/0 -2147483648"},
    {"", "parseint(\"2147483648\")", "undef"},
    // parsehex: "0x" skipped, 64 bits.
    {"", "parsehex(\"0x1f\")", "number/0 31"},
    {"", "parsehex(\"1F \")", "number/0 31"},
    {"", "parsehex(\"FFFFFFFFFFFFFFFF\")", "number/0 -1"},
    {"", "parsehex(\"10000000000000000\")", "undef"},
    {"", "parsehex(\"g\")", "undef"},
    {"", "parsehex(\"0x\")", "undef"},
    // parsehex as bytes.
    {"", "hex(parsehex(\"0A0B\", true))", "string 0A0B"},
    {"", "hex(parsehex(\"ABC\", true))", "string 0ABC"},
    {"", "hex(parsehex(\"0xFF\", true))", "string FF"},
    {"", "parsehex(\"A B\", true)", "undef"},
    {"", "parsehex(\"\", true)", "binary "},
    {"", "parsehex(\"1F\", false)", "number/0 31"},
    // parsenumber: a comma is the decimal point; the precision comes from the text.
    {"", "parsenumber(\"3,50\")", "number/2 3.50"},
    {"", "parsenumber(\"12\")", "number/0 12"},
    {"", "parsenumber(\" -0.125 \")", "number/3 -0.125"},
    {"", "parsenumber(\"1,234.5\")", "undef"},
    {"", "parsenumber(\"1.5e3\")", "number/3 1500.000"},
    {"", "parsenumber(\"0.12345678901234567890\")", "number/16 0.1234567890123457"},
    {"", "parsenumber(\"abc\")", "undef"},
    {"", "parsenumber(\"inf\")", "undef"},
    // format of texts.
    {"", "format(\"ab\", 5)", "string    ab"},
    {"", "format(\"ab\", -5)", "string ab   "},
    {"", "format(\"abcdef\", 3)", "string abcdef"},
    {"", "format(\"abcdef\", 3, 3)", "string abc"},
    {"", "format(\"ab\", 5, 4)", "string    a"},
    {"", "format(\"x\", 2000000000)", "!W030 func=format"},
    {"", "format(\"x\", -2000000000)", "!W030 func=format"},
    // format of numbers.
    {"", "format(3.14159, 8, 2)", "string     3.14"},
    {"", "format(3.14159, -8, 2)", "string 3.14    "},
    {"", "format(2.5, 0, 0)", "string 3"},
    {"", "format(2.675, 0, 2)", "string 2.67"},
    {"", "format(-2.5, 0, 0)", "string -3"},
    {"", "format(1.250, 0)", "string 1.250"},
    {"", "format(1234567.891, 12, 2)", "string   1234567.89"},
    {"", "format(1, 0, 40)", "string 1.0000000000000000"},
    {"", "substr(format(pow(10, 300), 0, 2), 0, 4)", "string 1000"},
    {"", "format(2.5, 2000000000, 0)", "!W030 func=format"},
    // format of datetimes.
    {"", "format((datetime)\"2024-03-05 09:07:00\", \"DD.MM.YYYY hh:mm\")", "string 05.03.2024 09:07"},
    {"", "format((datetime)\"2024-03-05 09:07:00\", \"DD.MM.YY\")", "string 05.03.24"},
    {"", "format((datetime)\"2024-03-05 09:07:01.25\", \"hh:mm:ss.fff\")", "string 09:07:01.250"},
    {"", "format((datetime)\"2024-03-05 09:07:00\")", "string 2024-03-05 09:07:00"},
    {"", "format((datetime)\"\")", "undef"},
    {"", "format((datetime)\"\", \"DD\")", "undef"},
};
