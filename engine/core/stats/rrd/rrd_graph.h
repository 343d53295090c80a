// Drawing one graph image with rrdtool and reading it back.
//
// One graph is drawn at a time in the whole process: the images are files of
// the log directory, and rrdtool rewrites them in place. The PNG is read
// whole before the next graph may run, so it can be sent afterwards.
#pragma once

#include <cstdint>

#include "engine/core/stats/rrd/rrd_image_name.h"
#include "engine/core/stats/rrd/rrd_tool.h"
#include "engine/foundation/text/gstr.h"

struct RrdPng {
  GStr bytes;  // the PNG file
  GStr error;  // why there is none: the page's "description"; empty on success
};

// What a graph answers before the background thread has stored the first
// minute of statistics (and so made the database).
inline constexpr char kNoStatisticsYet[] =
    "No statistics yet: the first minute is stored about a minute after the engine starts.";

// Draws `image` as of `now` (seconds since 1970) and reads it. Errors:
// "RRDtool or Log Dir missing!", kNoStatisticsYet, rrdtool's failure message
// (as ExecWithTimeout gives it), or the system's text of a file that cannot
// be read.
RrdPng DrawRrdGraph(const RrdTool& tool, const RrdImage& image, int64_t now);
