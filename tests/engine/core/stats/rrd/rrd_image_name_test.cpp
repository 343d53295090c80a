/*
 * Checks how text from a request is narrowed down to a known graph and span. ParseRrdImageName
 * answers null for a name it takes and a refusal text otherwise, and RouteRrdPage decides from the
 * path which page is meant. The routing looks only at how the name begins, so a name routed as an
 * image can still be refused by the parser.
 */
#include "engine/core/stats/rrd/rrd_image_name.h"

#include <gtest/gtest.h>

#include "engine/core/stats/rrd/rrd_page_route.h"

namespace {

// Graph name and extension match in either case, and the file name comes out in lower case, but
// the span is case-sensitive: "REQS-1y.PNG" is taken and "reqs-2H.png" is not. "other-2h.png" has
// a valid span and extension, so it gets the refusal about the graph.
TEST(RRDImageNameTest, OnlyTheFourGraphsOverTheIndexPagesSpansAreTaken) {
  const struct {
    const char* name;
    const char* refusal;  // null: taken
    const char* file;     // the image's file when taken
  } cases[] = {
      {"reqs-2h.png", nullptr, "reqs-2h.png"},
      {"queue-26h.png", nullptr, "queue-26h.png"},
      {"proc-3mon.png", nullptr, "proc-3mon.png"},
      {"cpu-12h.png", nullptr, "cpu-12h.png"},
      {"REQS-1y.PNG", nullptr, "reqs-1y.png"},
      {"reqs.png", "Illegal image!", nullptr},
      {"reqs-2h.gif", "Illegal image!", nullptr},
      {"reqs-2h", "Illegal image!", nullptr},
      {"reqs-2h.png.png", "Illegal image!", nullptr},
      {"x.y-2h.png", "Illegal image!", nullptr},
      // Spans the index page does not offer, and what a joined command line
      // would have taken as further arguments.
      {"reqs-5h.png", "Illegal image!", nullptr},
      {"reqs-2H.png", "Illegal image!", nullptr},
      {"reqs-2h --x.png", "Illegal image!", nullptr},
      {"reqs-2h DEF:x=/etc/passwd:a:AVERAGE.png", "Illegal image!", nullptr},
      {"reqs-2h/../../x.png", "Illegal image!", nullptr},
      {"other-2h.png", "Unknown graph!", nullptr},
      {"-2h.png", "Unknown graph!", nullptr},
  };
  for (const auto& c : cases) {
    RrdImage image;
    const char* refusal = ParseRrdImageName(c.name, &image);
    // EXPECT_STREQ treats two null pointers as equal, which covers the names that are taken.
    EXPECT_STREQ(refusal, c.refusal) << c.name;
    if (refusal == nullptr) {
      EXPECT_STREQ(image.FileName().c_str(), c.file) << c.name;
    }
  }
}

TEST(RRDImageNameTest, EverySpanOfEveryGraphIsTaken) {
  for (const char* graph : {"reqs", "queue", "proc", "cpu"}) {
    for (const RrdSpan& span : kRrdSpans) {
      // The span text brings its own hyphen: "reqs" and "-2h" give "reqs-2h.png".
      const GStr name = GStr::Format("%s%s.png", graph, span.span);
      RrdImage image;
      EXPECT_EQ(ParseRrdImageName(name, &image), nullptr) << name.c_str();
      // Compares addresses: the image points into the kRrdSpans table instead of holding a copy,
      // so the loop has to bind by reference.
      EXPECT_EQ(image.span, &span) << name.c_str();
      EXPECT_STREQ(RrdGraphPrefix(image.graph), graph);
    }
  }
}

// Without a second slash the name defaults to "index.html", while "/rrd/" gives an empty one. An
// image needs the graph's prefix including the hyphen, so "proc-x" counts as one and "reqs.png"
// does not. Later slashes stay in the name, which makes "x/reqs-2h.png" invalid.
TEST(RRDPageRouteTest, TheNameAfterTheSecondSlashChoosesThePage) {
  const struct {
    const char* path;
    RrdPageRoute::Kind kind;
    const char* name;
  } cases[] = {
      {"/rrd", RrdPageRoute::kIndex, "index.html"},
      {"/rrd/", RrdPageRoute::kIndex, ""},
      {"/rrd/index.html", RrdPageRoute::kIndex, "index.html"},
      {"/rrd/INDEX", RrdPageRoute::kIndex, "INDEX"},
      {"/rrd/reqs-2h.png", RrdPageRoute::kImage, "reqs-2h.png"},
      {"/rrd/Queue-26h.png", RrdPageRoute::kImage, "Queue-26h.png"},
      {"/rrd/proc-x", RrdPageRoute::kImage, "proc-x"},
      {"/rrd/cpu-12h.png", RrdPageRoute::kImage, "cpu-12h.png"},
      {"/rrd/other.png", RrdPageRoute::kInvalid, "other.png"},
      {"/rrd/reqs.png", RrdPageRoute::kInvalid, "reqs.png"},
      {"/rrd/x/reqs-2h.png", RrdPageRoute::kInvalid, "x/reqs-2h.png"},
  };
  for (const auto& c : cases) {
    const RrdPageRoute route = RouteRrdPage(c.path);
    EXPECT_EQ(route.kind, c.kind) << c.path;
    EXPECT_STREQ(route.name.c_str(), c.name) << c.path;
  }
}

}  // namespace
