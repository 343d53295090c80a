// Which page a path below "/sysinfo" that begins with "/rrd" asks for.
#pragma once

#include "engine/foundation/text/gstr.h"

struct RrdPageRoute {
  enum Kind { kIndex, kImage, kInvalid } kind;
  GStr name;  // what follows the second '/' ("index.html" when nothing does)
};

// The name is what follows the second '/'. An empty name or one beginning
// with "index" is the index page; one beginning with "reqs-", "queue-",
// "proc-" or "cpu-" is an image (in any case); anything else is invalid
// ("Invalid path!").
RrdPageRoute RouteRrdPage(const GStr& path);
