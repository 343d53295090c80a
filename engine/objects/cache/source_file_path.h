// Where the file of a cached object's name (a page, an XML model) lies below
// the source directory.
#pragma once

#include "engine/foundation/text/gstr.h"

// Whether `name` may be joined to the source directory: no NUL, and with
// "\" read as "/", no ".." segment.
bool IsSafeSourceName(const GStr& name);

// `directory`, "/" and `name` (its leading "/" not doubled). When that path
// does not exist, each component is looked up in its directory without
// regard to case (the 1252 table): an exact name first; a component with no
// exact match and more than one match without case is not found. The
// exact path when nothing is found.
GStr ResolveSourceFile(const GStr& directory, const GStr& name);
