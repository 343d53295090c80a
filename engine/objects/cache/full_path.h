// Resolving a path that a page names (an include, a file of an XML model)
// against the page that names it.
#pragma once

#include "engine/foundation/text/gstr.h"

struct FullPath {
  GStr url;       // the path below the source directory, from "/"
  GStr physical;  // the source directory followed by it; "" without one
};

// `path` ("\" counts as "/") from the root when it begins with "/", else
// from the directory of `base` (null: the page model of the page part the
// calling thread generates; W001 "ppart!=NULL" without one). "." and empty
// segments are skipped, ".." goes up one directory. S030 "Relative path
// error" with "relpath" = `path` when the base does not begin with "/" or
// ".." climbs above the root.
FullPath MakeFullPath(const char* path, const char* base);
