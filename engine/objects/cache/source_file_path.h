// Where the file of a cached object's name (a page, an XML model, a static
// file) lies below the source directory, and the error of a file that is not
// there.
#pragma once

#include <sys/stat.h>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/gstr.h"

// Whether `name` may be joined to the source directory: no NUL, and with
// "\" read as "/", no ".." segment.
bool IsSafeSourceName(const GStr& name);

// `directory`, "/" and `name` (its leading "/" not doubled). When that path
// does not exist, each component is looked up in its directory without
// regard to case (the 1252 table): an exact name first; a component with no
// exact match and more than one match without case is not found. The
// exact path when nothing is found. `found`, when given, receives the status
// of the path returned, or is zeroed when nothing is there (a page's lookup
// asks whether it is a directory without a second look).
GStr ResolveSourceFile(const GStr& directory, const GStr& name, struct stat* found = nullptr);

// The file of the cached object `name` below the application's source
// directory (ResolveSourceFile); "" without a source directory or for a name
// that is not safe.
GStr SourceFileOf(const char* name);

// H015 (404) for the file of `name`: "url" the name, "description" why.
GHttpExc* FileNotFound(const GStr& name, const GStr& description);
