// The "rrdtool graph" command of one image: 600x120 pixels as PNG, with a
// title naming the span's start and now in local time.
//
// Each element is one argument as rrdtool receives it: no shell and no
// quoting, so a blank belongs to its argument, "\t" and "\s" are rrdtool's own
// legend escapes, and the log directory in the data definitions has its ':'
// escaped.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/stats/rrd/rrd_image_name.h"
#include "engine/core/stats/rrd/rrd_tool.h"
#include "engine/foundation/text/gstr.h"

// The image's file in the log directory.
GStr RrdImagePath(const RrdTool& tool, const RrdImage& image);

// The whole argument vector, the program first; `now` in seconds since 1970.
std::vector<GStr> RrdGraphArguments(const RrdTool& tool, const RrdImage& image, int64_t now);
