/*
 * Ties the function names gzip, gunzip, zip and unzip to their handlers. Each row carries the
 * name, the handler, the argument count and types, and the help text with the error codes. Where a
 * name has two rows, both lead to the same handler, which tells the forms apart by the number of
 * arguments it receives.
 */
#include "engine/funcs/compression/compression_functions.h"

#include "engine/funcs/compression/compression_handlers.h"

// The row with the null name ends the table. It has to stay last, because the header declares the
// array without a size.
const FuncTableEntry kCompressionFunctions[] = {
    {"gzip", compression::Gzip, 1, {ZEN_BINARY},
     {"data", "data compressed in the gzip form (RFC 1952) at the default level."}},
    {"gzip", compression::Gzip, 2, {ZEN_BINARY, ZEN_NUMBER},
     {"data, level",
      "data compressed in the gzip form at level 0 (none) to 9 (smallest); other levels are brought into that "
      "range."}},
    {"gunzip", compression::Gunzip, 1, {ZEN_BINARY},
     {"data",
      "The bytes of gzip data, checked against its length and CRC; the result is limited to what one value "
      "can hold.", "W022"}},
    {"zip", compression::Zip, 1, {ZEN_LIST},
     {"entries",
      "A ZIP archive as binary of a list of entries, each a list of `filename` (text), "
      "`data` (binary or text) and optionally `tstamp` (a date; default now).", "S044 S034 R003 R004 W022"}},
    {"zip", compression::Zip, 2, {ZEN_LIST, ZEN_STRING},
     {"entries, password", "As zip(entries), each entry encrypted with password.", "S044 S034 R003 R004 W022"}},
    {"unzip", compression::Unzip, 1, {ZEN_BINARY},
     {"data",
      "The files of a ZIP archive as a list of entries, each a list of `filename`, `data` (binary) and "
      "`tstamp`; directories are left out; at most 1000 entries.", "W022"}},
    {"unzip", compression::Unzip, 2, {ZEN_BINARY, ZEN_STRING},
     {"data, password", "As unzip(data), with password for encrypted entries.", "W022"}},
    {nullptr, nullptr, 0, {}},
};
