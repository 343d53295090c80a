// The paths the built-in actions let through to the application: absolute,
// without "/." (no "..", no hidden names) and made only of the letters a to z
// and A to Z, the code-page letters å ä ö Å Ä Ö, digits, '/', '_', '-', '.'
// and the blank. Anything else (a '%', a backslash, a control character)
// never reaches a file name.
#pragma once

#include "engine/foundation/text/gstr.h"

// Whether `path` is such a path.
bool IsAcceptablePath(const GStr& path);

// Raises H025 ("403 Forbidden", GHttpExc) naming `path` unless it is
// acceptable.
void CheckPath(const GStr& path);

// Whether `path` lies below "/public/", which needs no login (the prefix is
// case-sensitive).
bool IsPublicPath(const GStr& path);
