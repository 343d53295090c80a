// Whether a "move" response action puts files back where their section looks
// for them: such a file would be taken again, delivered again and moved on as
// name.1, name.1.1, ... until its name grows too long.
#pragma once

#include "engine/foundation/text/gstr.h"

// True when the directory that `argument` names (see ActionDirectory; its
// date pattern expanded at the current local time) is `section_directory`
// itself or, for a recursive section, lies below it. Paths are compared as
// written, with "." and ".." resolved; a drive or share without a mapping
// gives false (the move reports that itself).
bool MoveReachesWatchedTree(const GStr& section_directory, bool recursive, const GStr& argument);
