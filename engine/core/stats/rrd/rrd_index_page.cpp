/*
 * Writes the index HTML: a row of span links, then one image tag per graph, each pointing at a URL
 * that draws its graph when the browser fetches it.
 */
#include "engine/core/stats/rrd/rrd_index_page.h"

#include "engine/core/stats/rrd/rrd_image_name.h"
#include "engine/core/stats/rrd/rrd_spans.h"

namespace {

constexpr RrdGraph kPageGraphs[] = {RrdGraph::kRequests, RrdGraph::kQueue, RrdGraph::kProcessing, RrdGraph::kCpu};

}  // namespace

GStr RrdIndexPage(const GStr& script_name, const GStr& chosen) {
  // Null for an unknown value: no link is then bold, and the images below fall back to the
  // default.
  const RrdSpan* selected = chosen.IsEmpty() ? &DefaultRrdSpan() : FindRrdSpan(chosen.view());
  GStr page =
      "<html><head><title>Sysinfo: RRD Graphs</title></head>\n"
      "<body bgcolor=\"#ffffff\">\n";
  page.AppendFormat("<h1><a href=\"%s/sysinfo\">Sysinfo</a>: RRD Graphs</h1>\n", script_name.c_str());
  for (const RrdSpan& span : kRrdSpans) {
    // Comparing addresses is enough, since `selected` points into kRrdSpans itself. Both forms
    // take the span's text and then its label.
    const char* form = &span == selected ? "<b><a href=\"?s=%s\">%s</a></b> " : "<a href=\"?s=%s\">%s</a> ";
    page.AppendFormat(form, span.span, span.label);
  }
  page += "\n<br><br>\n";
  // Absolute, so that the images show below "/sysinfo/rrd" as well as below
  // "/sysinfo/rrd/".
  RrdImage image;
  image.span = selected != nullptr ? selected : &DefaultRrdSpan();
  for (RrdGraph graph : kPageGraphs) {
    image.graph = graph;
    page.AppendFormat("<img src=\"%s/sysinfo/rrd/%s\">\n<br clear=\"all\"><br>\n", script_name.c_str(),
                      image.FileName().c_str());
  }
  page += "</body></html>\n";
  return page;
}
