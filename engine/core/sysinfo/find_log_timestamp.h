// The binary search of the log viewer: where in a log the lines of a given
// moment begin, found without reading the whole file.
//
// A line carries a time stamp when it begins with one of three forms: the
// trace files' "[DD.MM.YYYY hh:mm:ss", the error log's "[YYYY-MM-DD hh:mm:ss"
// or the request log's "YYYY-MM-DD hh:mm:ss.". Lines without one (a
// continuation, a stack dump) are stepped over. Each step seeks to the middle
// of the range, drops the rest of the line found there (at most 511
// characters) and reads 20-character pieces until one begins with a stamp.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/foundation/time/gdatetime.h"

// The target moment of a date-time text as the viewer reads it: a date
// without a time of day is that day (with `end_of_day`, the first moment of
// the next day, so that the whole day is included); a time without a date
// is its latest occurrence (today when earlier than now, else yesterday).
// False when the text is no date and no time.
bool ReadLogTarget(const char* text, bool end_of_day, GDateTime& target);

// Searches `file` between `low` and `high` (byte positions) for the first
// line stamped at or after the moment of `text` (ReadLogTarget); the
// position of the last stamped line examined, `high` when no stamped line
// lies at or after it, `low` when the range is empty. A text that is no
// date-time searches for the earliest moment.
int64_t FindLogTimestamp(FILE* file, const char* text, int64_t low, int64_t high, bool end_of_day);
