/*
 * Ties the character set functions to their handlers. Each row also carries the argument names and
 * a description of the result, most of them followed by a code. Text in a code page or UTF-8 is
 * taken as a string, while UTF-16 input is taken as binary: its units hold zero bytes for plain
 * ASCII, "A" being 41 00.
 */
#include "engine/funcs/charsets/charset_functions.h"

#include "engine/funcs/charsets/charset_handlers.h"

// Where a code page can be chosen, a second row with a number goes to the same handler; the other
// functions have one row. Long descriptions are written as adjacent literals, which the language
// joins into one; a comma between them would push the second part into the next field. The
// wide2html row gives no third text, so that field keeps its default. The row with a null name
// closes the table.
const FuncTableEntry kCharsetFunctions[] = {
    {"ansi2utf8", charsets::AnsiToUtf8, 1, {ZEN_STRING},
     {"text",
      "text converted from the system code page (Windows-1252) to UTF-8; the empty text gives an empty "
      "binary.", "S017"}},
    {"ansi2utf8", charsets::AnsiToUtf8, 2, {ZEN_STRING, ZEN_NUMBER},
     {"text, code_page",
      "text converted from code_page (a Windows code page number; 0 the system one) to UTF-8.", "S017"}},
    {"utf82ansi", charsets::Utf8ToAnsi, 1, {ZEN_STRING},
     {"text", "text converted from UTF-8 to the system code page; the empty text gives an empty binary.", "S017"}},
    {"utf82ansi", charsets::Utf8ToAnsi, 2, {ZEN_STRING, ZEN_NUMBER},
     {"text, code_page", "text converted from UTF-8 to code_page (0 the system one).", "S017"}},
    {"ansi2wide", charsets::AnsiToWide, 1, {ZEN_STRING},
     {"text", "text of the system code page as UTF-16 (little-endian binary).", "S017"}},
    {"ansi2wide", charsets::AnsiToWide, 2, {ZEN_STRING, ZEN_NUMBER},
     {"text, code_page", "text of code_page (0 the system one) as UTF-16 (little-endian binary).", "S017"}},
    {"wide2ansi", charsets::WideToAnsi, 1, {ZEN_BINARY},
     {"data", "The UTF-16 (little-endian) data as text of the system code page; an odd last byte is ignored.", "S017"}},
    {"wide2ansi", charsets::WideToAnsi, 2, {ZEN_BINARY, ZEN_NUMBER},
     {"data, code_page", "The UTF-16 (little-endian) data as text of code_page (0 the system one).", "S017"}},
    {"utf82wide", charsets::Utf8ToWide, 1, {ZEN_STRING},
     {"text", "The UTF-8 text as UTF-16 (little-endian binary).", "S017"}},
    {"wide2utf8", charsets::WideToUtf8, 1, {ZEN_BINARY},
     {"data", "The UTF-16 (little-endian) data as UTF-8 text.", "S017"}},
    {"wide2html", charsets::WideToHtml, 1, {ZEN_BINARY},
     {"data",
      "The UTF-16 (little-endian) data as HTML: printable ASCII as it is, `<>&\"'` escaped, every other unit a "
      "numeric reference; written into the page unquoted."}},
    {"char2oem", charsets::CharToOem, 1, {ZEN_STRING},
     {"text",
      "text converted byte for byte from the system code page to the OEM one (CP850), keeping its length.", "S017"}},
    {"oem2char", charsets::OemToChar, 1, {ZEN_STRING},
     {"text",
      "text converted byte for byte from the OEM code page (CP850) to the system one, keeping its length.", "S017"}},
    {nullptr, nullptr, 0, {}},
};
