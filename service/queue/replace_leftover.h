// What a crash during "replacefile" leaves, and how a scan finishes it.
//
// The new contents of a file are written to a hidden replacement beside it,
// ".<name>.kestro-replace", synced, recorded as the section's own version of
// the file (settled_versions.h) and only then renamed to the file's name; the
// old contents went to the backup before. A crash before that rename leaves
// the replacement, and no file of the name. The next scan finishes the work:
// a replacement that is complete (its record says so) takes the name when no
// file has it; any other is removed, since it is incomplete or stale (the
// backup still holds the data). Nothing else ever has such a name for long.
#pragma once

#include <string>

#include "engine/foundation/text/gstr.h"
#include "service/queue/settled_versions.h"

// The replacement's path for the file at `path`.
std::string ReplacementPath(const std::string& path);

// For `leaf`, which a scan listed in the directory `directory_fd` (the
// section's `directory`, and below it `prefix`, "" or ending in "/"): the leaf
// to look at as found. A replacement is finished as above: the leaf of the
// file that it became, or empty when it was removed (or, failing that, is
// left for a later scan). Any other leaf comes back as it is.
GStr FinishLeftReplacement(int directory_fd, const GStr& directory, const GStr& prefix, const GStr& leaf,
                           GSettledVersions& settled, const GStr& section);
