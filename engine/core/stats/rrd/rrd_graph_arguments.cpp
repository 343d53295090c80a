/*
 * Builds the rrdtool command line for one graph over one span. RrdGraphArguments joins two
 * independent choices: LayoutOf gives the fixed drawing definitions of the graph, ScaleOf the
 * units that suit the length of the span. The placeholders in the definitions are then filled from
 * the scale and the log directory, which lets one layout serve all spans.
 */
#include "engine/core/stats/rrd/rrd_graph_arguments.h"

#include <cinttypes>
#include <initializer_list>

#include "engine/foundation/text/path_join.h"
#include "engine/foundation/time/gtime.h"

namespace {

// How a span's graphs count: the length of one span unit, the unit of the
// request rates ("/min") with its length in seconds (rrdtool keeps counts per
// second), the window of the smoothed trend lines, and the date form of the
// title.
struct SpanScale {
  double unit_seconds;
  const char* rate_unit;
  int64_t rate_seconds;
  int64_t trend_seconds;
  const char* date_form;
};

// Longer spans get coarser rates and wider trend windows, as a rate per minute says little over a
// year. Months and years use average lengths in days. Hours leave the switch and share the final
// return, which so also covers a value outside the enumeration.
SpanScale ScaleOf(RrdSpanUnit unit) {
  switch (unit) {
    case RrdSpanUnit::kYears:
      return {86400 * 365.24, "day", 86400, 604800, "%Y-%m-%d"};
    case RrdSpanUnit::kMonths:
      return {86400 * 30.44, "day", 86400, 604800, "%Y-%m-%d"};
    case RrdSpanUnit::kDays:
      return {86400, "hour", 3600, 21600, "%Y-%m-%d %H:%M"};
    case RrdSpanUnit::kHours:
      break;
  }
  return {3600, "min", 60, 300, "%Y-%m-%d %H:%M"};
}

// One graph: its title (before the dates), vertical label, options and
// definitions. In the definitions "@DIR@" stands for the escaped log
// directory, "@RATE@" for the seconds of a rate unit, "@UNIT@" for its
// name and "@TREND@" for the trend window.
struct GraphLayout {
  const char* title;
  const char* vertical_label;
  // A list only points at its elements. They live as long as the layout object it was initialised
  // in, so a layout copied from a temporary one would be left with dangling lists.
  std::initializer_list<const char*> options;
  std::initializer_list<const char*> definitions;
};

const GraphLayout kRequests = {
    "Requests",
    "requests",
    {"--alt-y-grid"},
    {"DEF:reqs=@DIR@/stats.rrd:requests:AVERAGE", "DEF:p=@DIR@/stats.rrd:parsed_reqs:AVERAGE",
     "DEF:c=@DIR@/stats.rrd:cache_hits:AVERAGE", "CDEF:reqs_t=reqs,c,-,@RATE@,*", "CDEF:p_t=p,@RATE@,*",
     "CDEF:c_t=c,@RATE@,*", "CDEF:cneg=0,c_t,-",
     "AREA:reqs_t#2060D0:Requests\\t", "GPRINT:reqs_t:AVERAGE:Avg\\:%7.1lf/@UNIT@\\t",
     "GPRINT:reqs_t:MAX:Max\\:%7.1lf/@UNIT@", "COMMENT:\\s", "COMMENT:\\s",
     "AREA:cneg#30E030:Cached\\t", "GPRINT:c_t:AVERAGE:Avg\\:%7.1lf/@UNIT@\\t",
     "GPRINT:c_t:MAX:Max\\:%7.1lf/@UNIT@", "COMMENT:\\s", "COMMENT:\\s",
     "AREA:p_t#F03050:Processed\\t", "GPRINT:p_t:AVERAGE:Avg\\:%7.1lf/@UNIT@\\t",
     "GPRINT:p_t:MAX:Max\\:%7.1lf/@UNIT@", "COMMENT:\\s", "COMMENT:\\s"},
};

// rrdtool paints in the order given: the peak area must come before the average area, which would
// otherwise be hidden behind it.
const GraphLayout kQueue = {
    "Request Queue",
    "requests",
    {"--alt-y-grid"},
    {"DEF:cur=@DIR@/stats.rrd:concur_reqs:AVERAGE", "DEF:peak=@DIR@/stats.rrd:concur_reqs:MAX",
     "DEF:que=@DIR@/stats.rrd:queued_reqs:AVERAGE", "DEF:qpeak=@DIR@/stats.rrd:queued_reqs:MAX",
     "CDEF:ravg=cur,@TREND@,TREND", "AREA:peak#C0FFB0",
     "AREA:cur#80C060:Concurrent requests\\t", "GPRINT:cur:AVERAGE:Avg\\:%9.1lf\\t",
     "GPRINT:peak:MAX:Max\\:%9.1lf", "COMMENT:\\s", "COMMENT:\\s",
     "LINE2:ravg#509040", "LINE2:que#F03030:Queued requests\\t\\t", "LINE1:qpeak#F07070",
     "GPRINT:que:AVERAGE:Avg\\:%9.1lf\\t", "GPRINT:que:MAX:Max\\:%9.1lf", "COMMENT:\\s", "COMMENT:\\s"},
};

// A wall time of 0 has no logarithm, so the previous value takes its place. LOG is the natural
// logarithm and dividing by that of 10 makes it decimal: 100 ms becomes -1, 1000 ms becomes 0. The
// legend uses wtime and so stays in milliseconds.
const GraphLayout kProcessing = {
    "Processing Duration",
    "10log of seconds",
    {"--lower-limit=1", "-E"},
    {"DEF:wtime=@DIR@/stats.rrd:walltime:AVERAGE", "CDEF:w=wtime,0,EQ,PREV,wtime,IF",
     "CDEF:wlog=w,1000,/,LOG,10,LOG,/", "CDEF:wavg=wlog,@TREND@,TREND",
     "LINE2:wlog#A0B0F0:Processing duration\\t", "GPRINT:wtime:AVERAGE:Avg\\:%9.1lf ms\\t",
     "GPRINT:wtime:MAX:Max\\:%9.1lf ms", "LINE3:wavg#4040E0"},
};

// Milliseconds of processor time per second, divided by 10, are percent: 250 ms give 25. Each
// series is capped at 200 on its own before user time is stacked on kernel time, so the stack can
// reach 400.
const GraphLayout kCpu = {
    "CPU Usage",
    "percent",
    {"--alt-y-grid", "--units-exponent=0"},
    {"DEF:ktime=@DIR@/stats.rrd:kerneltime:AVERAGE", "DEF:utime=@DIR@/stats.rrd:usertime:AVERAGE",
     "CDEF:k=ktime,10,/,200,MIN", "CDEF:u=utime,10,/,200,MIN",
     "AREA:k#F02020:Kernel\\t", "GPRINT:k:AVERAGE:Avg\\:%7.1lf%%\\t", "GPRINT:k:MAX:Max\\:%7.1lf%%",
     "COMMENT:\\s", "COMMENT:\\s",
     "STACK:u#20F020:User\\t", "GPRINT:u:AVERAGE:Avg\\:%7.1lf%%\\t", "GPRINT:u:MAX:Max\\:%7.1lf%%",
     "COMMENT:\\s", "COMMENT:\\s"},
};

const GraphLayout& LayoutOf(RrdGraph graph) {
  switch (graph) {
    case RrdGraph::kRequests:
      return kRequests;
    case RrdGraph::kQueue:
      return kQueue;
    case RrdGraph::kProcessing:
      return kProcessing;
    case RrdGraph::kCpu:
      break;
  }
  return kCpu;
}

}  // namespace

GStr RrdImagePath(const RrdTool& tool, const RrdImage& image) { return JoinPath(tool.log_directory, image.FileName()); }

std::vector<GStr> RrdGraphArguments(const RrdTool& tool, const RrdImage& image, int64_t now) {
  const GraphLayout& layout = LayoutOf(image.graph);
  const SpanScale scale = ScaleOf(image.span->unit);
  // Used for the title alone; rrdtool works out the drawn range from the span's text. "-2h" gives
  // now - 7200, while a month is taken as 30.44 days and may differ a little from rrdtool's
  // calendar month.
  const int64_t start = now - static_cast<int64_t>(image.span->count * scale.unit_seconds);
  const GStr title = GStr::Format("--title=%s %s - %s", layout.title, GTime(start).Format(scale.date_form).c_str(),
                                  GTime(now).Format(scale.date_form).c_str());

  // With "--lazy" rrdtool leaves an existing image alone while it is still current, which relies
  // on each graph and span keeping its own fixed file name.
  std::vector<GStr> argv = {tool.program,
                            "graph",
                            RrdImagePath(tool, image),
                            "--lazy",
                            title,
                            GStr::Format("--vertical-label=%s", layout.vertical_label),
                            "--imgformat=PNG",
                            "--width=600",
                            "--height=120",
                            "--font",
                            "TITLE:11:",
                            "--font",
                            "LEGEND:8:",
                            "--color=BACK#e8e8f0"};
  for (const char* option : layout.options) argv.emplace_back(option);
  argv.emplace_back("-s");
  argv.emplace_back(image.span->span);

  // Escaped for the definitions only, where ':' separates fields; the image path above is an
  // argument of its own and keeps the plain directory.
  const GStr directory = tool.EscapedDirectory();
  const GStr rate = GStr::Format("%" PRId64, scale.rate_seconds);
  const GStr trend = GStr::Format("%" PRId64, scale.trend_seconds);
  for (const char* definition : layout.definitions) {
    // Copied, not used as a format: the '%' forms in it are for rrdtool. With a rate of 3600,
    // "CDEF:p_t=p,@RATE@,*" becomes "CDEF:p_t=p,3600,*".
    GStr argument(definition);
    argument.Replace("@RATE@", rate);
    argument.Replace("@TREND@", trend);
    argument.Replace("@UNIT@", scale.rate_unit);
    // Last: the directory is outside text and may hold anything.
    argument.Replace("@DIR@", directory);
    argv.push_back(argument);
  }
  return argv;
}
