// Where a "move" or "copylog" response action points.
#pragma once

#include "engine/foundation/text/gstr.h"

// The directory an action's argument names: absolute ("/", "\", or a drive
// letter or share mapped to its directory) or relative to the section's
// directory; "\" becomes "/", and the result ends in "/". False, with the
// last error set, for a drive or share without a mapping.
bool ActionDirectory(const GStr& section_directory, const GStr& argument, GStr& directory);
