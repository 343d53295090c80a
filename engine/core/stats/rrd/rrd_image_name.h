// The names of graph images: "<graph>-<span>.png", such as "reqs-2h.png".
//
// Only the four graphs and the spans of the index page are taken: the span
// goes to rrdtool as an argument and the name becomes a file of the log
// directory, so nothing else of a requested name may reach either.
#pragma once

#include "engine/core/stats/rrd/rrd_spans.h"
#include "engine/foundation/text/gstr.h"

enum class RrdGraph { kRequests, kQueue, kProcessing, kCpu };

struct RrdImage {
  RrdGraph graph = RrdGraph::kRequests;
  const RrdSpan* span = &DefaultRrdSpan();

  // The image's file in the log directory: "reqs-2h.png".
  GStr FileName() const;
};

// The name's first part: "reqs", "queue", "proc" or "cpu".
const char* RrdGraphPrefix(RrdGraph graph);

// Reads an image name into `image`. The name needs a '-' and after it a
// '.'; from the first '.' on it must read ".png" (in any case); the text
// from the '-' up to the '.' must be one of the index page's spans. Else the
// answer is "Illegal image!". A first part other than the four graphs (in
// any case) is "Unknown graph!". Null when the name was taken.
const char* ParseRrdImageName(const GStr& name, RrdImage* image);
