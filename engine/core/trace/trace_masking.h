// Secrets never reach a trace file: trace files are served by the log browser
// and copied into the error log after a crash.
#pragma once

#include "engine/foundation/text/gstr.h"

// `text` with the values of "PWD=" and "password=" items (any case, as in
// connection strings) and of "Cookie:" and "Set-Cookie:" header lines written
// as "***". An item's value ends at ';' or the end of its line; a value in
// braces ("{a;b}") at its closing brace. A header line's value is the rest of
// the line. Text without such items comes back unchanged.
GStr MaskTraceSecrets(const GStr& text);
