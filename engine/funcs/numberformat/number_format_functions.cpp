/*
 * Publishes the script functions that turn numbers, bytes and datetimes into text and text back
 * into numbers. Each row ties a script name and a list of argument types to a handler, with help
 * text beside it. The readers hand their results on to format: parsenumber("1,25") gives 1.25 with
 * precision 2, and format of that at width 6 takes its decimals from this precision and puts two
 * blanks before "1.25". The readers answer undef for text they can't take, while a width out of
 * range raises an error.
 */
#include "engine/funcs/numberformat/number_format_functions.h"

#include "engine/funcs/numberformat/number_format_handlers.h"

// Rows with the same name are overloads, told apart by the number and types of their arguments.
// The number after the handler must match the types listed in braces. Overloads that share a
// handler are separated inside it by the argument count, so a new row may need a change there too.
// For example, parsehex("ABC", true) takes the byte path and gives the two bytes 0A BC. The row of
// nulls must stay last, as the header declares the array without a size.
const FuncTableEntry kNumberFormatFunctions[] = {
    {"hex", numberformat::HexOfNumber, 1, {ZEN_NUMBER},
     {"number", "number (truncated, 64-bit two's complement) in upper-case hexadecimal digits."}},
    {"hex", numberformat::HexOfNumber, 2, {ZEN_NUMBER, ZEN_NUMBER},
     {"number, width", "hex(number) with zeros in front up to width digits."}},
    {"hex", numberformat::HexOfBytes, 1, {ZEN_STRING},
     {"text", "The bytes of text, two upper-case hexadecimal digits each."}},
    {"hex", numberformat::HexOfBytes, 1, {ZEN_BINARY},
     {"data", "The bytes of data, two upper-case hexadecimal digits each."}},
    {"parseint", numberformat::ParseInt, 1, {ZEN_STRING},
     {"text",
      "The whole text read as a decimal integer (white space and a sign before, blanks after); undef when it is no "
      "such number or beyond 32 bits."}},
    {"parsehex", numberformat::ParseHex, 1, {ZEN_STRING},
     {"text",
      "The whole text read as a hexadecimal integer (an optional 0x; 64-bit two's complement: sixteen F give -1); "
      "undef otherwise."}},
    {"parsehex", numberformat::ParseHex, 2, {ZEN_STRING, ZEN_BOOL},
     {"text, as_bytes",
      "as_bytes true: the hexadecimal digits as binary, two a byte (an odd count makes the first digit a byte "
      "alone); false: as parsehex(text)."}},
    {"parsenumber", numberformat::ParseNumber, 1, {ZEN_STRING},
     {"text",
      "The whole text read as a decimal number (a comma counts as the decimal point; no thousands separators), its "
      "precision the digits after the point; undef otherwise."}},
    {"format", numberformat::FormatText, 2, {ZEN_STRING, ZEN_NUMBER},
     {"text, width",
      "text padded with blanks to width: in front for a width of 0 or more, after it for a negative one; "
      "never cut.", "W030"}},
    {"format", numberformat::FormatText, 3, {ZEN_STRING, ZEN_NUMBER, ZEN_NUMBER},
     {"text, width, max", "format(text, width), cut to max bytes when max is 0 or more.", "W030"}},
    {"format", numberformat::FormatNumber, 2, {ZEN_NUMBER, ZEN_NUMBER},
     {"number, width",
      "number with its own decimals, padded in front to width (negative: after it); C form whatever the "
      "locale.", "W030"}},
    {"format", numberformat::FormatNumber, 3, {ZEN_NUMBER, ZEN_NUMBER, ZEN_NUMBER},
     {"number, width, decimals", "number rounded half away from zero at decimals (0 to 16), padded to width.", "W030"}},
    {"format", numberformat::FormatDateTime, 1, {ZEN_DATETIME},
     {"date",
      "date in the application parameter dateformat, else as `YYYY-MM-DD hh:mm:ss.fff` with the parts it has; "
      "undef with neither date nor time."}},
    {"format", numberformat::FormatDateTime, 2, {ZEN_DATETIME, ZEN_STRING},
     {"date, pattern",
      "date by pattern: runs of C (century), Y (year), M, D, h, m, s, f (fraction) are replaced by those parts "
      "with at least as many digits as the run is long; other characters are copied."}},
    {nullptr, nullptr, 0, {}},
};
