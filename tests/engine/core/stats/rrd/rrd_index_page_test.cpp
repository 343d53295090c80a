/*
 * Checks the HTML that RrdIndexPage builds from a URL prefix and the span named in the request.
 * One test pins the whole page, so a change to the markup or to the list of spans has to be
 * repeated there; the others look for fragments. The span decides which link is bold and which
 * four images are shown.
 */
#include "engine/core/stats/rrd/rrd_index_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An empty span counts as "-2h" and marks that link. The prefix goes in front of the Sysinfo link
// and the image paths, while the span links are bare queries and stay on the current page.
TEST(RRDIndexPageTest, TwoHoursAreChosenWhenTheRequestNamesNoSpan) {
  EXPECT_EQ(RrdIndexPage("/strovane", "").str(),
            "<html><head><title>Sysinfo: RRD Graphs</title></head>\n"
            "<body bgcolor=\"#ffffff\">\n"
            "<h1><a href=\"/strovane/sysinfo\">Sysinfo</a>: RRD Graphs</h1>\n"
            "<b><a href=\"?s=-2h\">2 hours</a></b> <a href=\"?s=-6h\">6 hours</a> "
            "<a href=\"?s=-12h\">12 hours</a> <a href=\"?s=-26h\">1 day</a> <a href=\"?s=-3d\">3 days</a> "
            "<a href=\"?s=-7d\">1 week</a> <a href=\"?s=-14d\">2 weeks</a> <a href=\"?s=-1mon\">1 month</a> "
            "<a href=\"?s=-3mon\">3 months</a> <a href=\"?s=-6mon\">6 months</a> <a href=\"?s=-1y\">1 year</a> "
            "<a href=\"?s=-2y\">2 years</a> <a href=\"?s=-3y\">3 years</a> "
            "\n<br><br>\n"
            "<img src=\"/strovane/sysinfo/rrd/reqs-2h.png\">\n<br clear=\"all\"><br>\n"
            "<img src=\"/strovane/sysinfo/rrd/queue-2h.png\">\n<br clear=\"all\"><br>\n"
            "<img src=\"/strovane/sysinfo/rrd/proc-2h.png\">\n<br clear=\"all\"><br>\n"
            "<img src=\"/strovane/sysinfo/rrd/cpu-2h.png\">\n<br clear=\"all\"><br>\n"
            "</body></html>\n");
}

TEST(RRDIndexPageTest, TheChosenSpanIsBoldAndItsGraphsAreShown) {
  const std::string page = RrdIndexPage("", "-26h").str();
  // The link is followed directly by the next one, with no closing bold tag between them, so the
  // default is not marked as well.
  EXPECT_NE(page.find("<a href=\"?s=-2h\">2 hours</a> <a"), std::string::npos);
  EXPECT_NE(page.find("<b><a href=\"?s=-26h\">1 day</a></b> "), std::string::npos);
  // Searches on from the first closing tag for another opening one. The page's <br> and <body>
  // tags do not match "<b>".
  EXPECT_EQ(page.find("<b>", page.find("</b>")), std::string::npos) << "one span is bold";
  for (const char* image : {"reqs", "queue", "proc", "cpu"}) {
    EXPECT_NE(page.find(std::string("<img src=\"/sysinfo/rrd/") + image + "-26h.png\">"), std::string::npos) << image;
  }
}

// The third value starts with a valid span, so it shows that the whole text has to match. Unlike
// an empty span, an unknown one leaves every link plain, although the two-hour graphs appear in
// both cases.
TEST(RRDIndexPageTest, AnUnknownSpanMarksNoneShowsTwoHoursAndIsNeverEchoed) {
  for (const char* chosen : {"-5h", "<script>x</script>", "-2h\" onload=\"x"}) {
    const std::string page = RrdIndexPage("", chosen).str();
    EXPECT_EQ(page.find("<b>"), std::string::npos) << chosen;
    EXPECT_NE(page.find("<img src=\"/sysinfo/rrd/reqs-2h.png\">"), std::string::npos) << chosen;
    EXPECT_EQ(page.find(chosen), std::string::npos) << chosen;
  }
}

}  // namespace
