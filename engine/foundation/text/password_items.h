// Connection texts ("DSN=app;UID=web;PWD=secret", a "database source" that
// holds one) name their password in the clear. Wherever such a text is
// shown or written (error pages, the error log, /sysinfo, traces), the
// password's value stands as "***".
#pragma once

#include "engine/foundation/text/gstr.h"

// `text` with the values of "PWD=" and "password=" items (any case) written
// as "***". An item's value ends at ';' or the end of its line; a value in
// braces ("{a;b}", "}}" standing for a brace inside) at its closing brace.
// Text without such items comes back unchanged.
GStr MaskPasswordItems(const GStr& text);
