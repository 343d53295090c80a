// The page "Sysinfo: RRD Graphs": a link per span, the chosen one in bold,
// and the four graphs of that span.
#pragma once

#include "engine/foundation/text/gstr.h"

// The page's HTML. `script_name` is the engine's URL prefix (the link back
// to "/sysinfo" and the images hang below it); `chosen` is the request's
// "s" parameter, empty when it has none, which chooses "2 hours". A value
// that names no span marks no link and shows the graphs of "2 hours". Only
// the spans' own texts reach the page, never `chosen`.
GStr RrdIndexPage(const GStr& script_name, const GStr& chosen);
