/*
 * Converts between an image's file name and its graph and span, accepting only names whose parts
 * are both found in fixed tables.
 */
#include "engine/core/stats/rrd/rrd_image_name.h"

namespace {

constexpr RrdGraph kGraphs[] = {RrdGraph::kRequests, RrdGraph::kQueue, RrdGraph::kProcessing, RrdGraph::kCpu};

}  // namespace

const char* RrdGraphPrefix(RrdGraph graph) {
  switch (graph) {
    case RrdGraph::kRequests:
      return "reqs";
    case RrdGraph::kQueue:
      return "queue";
    case RrdGraph::kProcessing:
      return "proc";
    case RrdGraph::kCpu:
      return "cpu";
  }
  return "";
}

// The format has no '-' because the span's text brings its own.
GStr RrdImage::FileName() const { return GStr::Format("%s%s.png", RrdGraphPrefix(graph), span->span); }

const char* ParseRrdImageName(const GStr& name, RrdImage* image) {
  const int dash = name.Find('-');
  const int dot = name.Find('.');
  // A missing '.' gives -1 and so fails the `dot < dash` test as well. In "reqs-2h.png" the dash
  // is at 4 and the dot at 7, which leaves "-2h" as the span.
  if (dash < 0 || dot < dash || name.Mid(dot).CompareNoCase(".png") != 0) return "Illegal image!";
  const RrdSpan* span = FindRrdSpan(name.Mid(dash, dot - dash).view());
  if (span == nullptr) return "Illegal image!";
  const GStr prefix = name.Left(dash);
  for (RrdGraph graph : kGraphs) {
    if (prefix.CompareNoCase(RrdGraphPrefix(graph)) == 0) {
      image->graph = graph;
      image->span = span;
      return nullptr;
    }
  }
  return "Unknown graph!";
}
