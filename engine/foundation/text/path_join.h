// Joining a directory and a name into one path.
#pragma once

#include "engine/foundation/text/gstr.h"

// `directory` + "/" + `name`, with no second separator when the directory
// already ends in "/" or "\" ("/srv/src" and "app.dat" give "/srv/src/app.dat").
// An empty directory gives the name alone.
GStr JoinPath(const GStr& directory, const GStr& name);
