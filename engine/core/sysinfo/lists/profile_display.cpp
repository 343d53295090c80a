/*
 * Formats run statistics as table cells or as a text block, and compares two profiles by one
 * column. FormatProfile picks the form, and the Display functions write the formatted strings to a
 * request. Both heading functions follow the order in which TableCells writes its figures, so a
 * column added or moved in one place has to change in all of them.
 */
#include "engine/core/sysinfo/lists/profile_display.h"

#include <cinttypes>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/stats/gprofile.h"
#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/display/sort_link.h"

namespace {

// A heading and the sort letter its link carries. The letter needs a case in CompareProfileColumn,
// otherwise all rows tie under it.
struct Column {
  const char* label;
  char letter;
};

// The column headed "Output" holds the number of runs, that is, the requests not answered by a
// cache hit.
constexpr Column kCacheHitColumns[] = {{"CHit", 'h'}, {"Output", 'o'}};
constexpr Column kTimeColumns[] = {{"Fastest", 'f'}, {"Average", 'a'}, {"Slowest", 's'}, {"DB wait", 'w'},
                                   {"Kernel", 'k'},  {"User", 'u'},    {"Total", 'z'}};

// Converts to double before multiplying, so large counts do not overflow; a whole of 0 gives 0
// instead of a division by zero.
double Percent(uint64_t part, uint64_t whole) {
  return whole == 0 ? 0 : static_cast<double>(part) * 100.0 / static_cast<double>(whole);
}

// Requests are runs plus cache hits: 30 runs and 10 hits show as 40 requests with a hit ratio of
// 25%.
GStr TableCells(GProfile& profile, bool cache_hit_columns) {
  const uint64_t runs = profile.GetRuns();
  const uint64_t hits = profile.GetCacheHits();
  const uint64_t requests = runs + hits;
  // Ten is the full width: the requests, two cache-hit columns and seven times.
  if (requests == 0) return GStr("<td colspan=\"10\">&nbsp;</td></tr>");
  GStr cells = GStr::Format("<td align=\"right\">%" PRIu64 "</td>", requests);
  if (runs == 0) {
    if (cache_hit_columns) {
      cells += GStr::Format("<td align=\"right\">%.0lf%%</td><td align=\"right\">%" PRIu64 "</td>",
                            Percent(hits, requests), runs);
    }
    cells += "<td colspan=\"7\">&nbsp;</td>\n";
    return cells;
  }
  if (cache_hit_columns) {
    cells += GStr::Format("<td align=\"right\">%3.0lf%%</td><td align=\"right\">%" PRIu64 "</td>",
                          Percent(hits, requests), runs);
  }
  // These six follow the order of the headings. The total stands apart because it is shown in
  // seconds.
  for (double ms : {profile.GetFastestRun(), profile.GetAverageRun(), profile.GetSlowestRun(),
                    profile.GetAverageDBWait(), profile.GetAverageKernelTime(), profile.GetAverageUserTime()}) {
    cells += GStr::Format("<td align=\"right\" nowrap>%.2lf ms</td>", ms);
  }
  // The total is kept in milliseconds, so 1500 shows as 1.500 s.
  cells += GStr::Format("<td align=\"right\" nowrap>%.3lf s</td></tr>\n", profile.GetTotalTime() / 1000.0);
  return cells;
}

// Pads the label to 20 characters and right-aligns the figure, so the values line up below each
// other.
GStr Milliseconds(const char* label, double ms) { return GStr::Format("\t%-20s %11.2lf ms\n", label, ms); }

GStr TextBlock(GProfile& profile, bool cache_hit_columns) {
  const uint64_t runs = profile.GetRuns();
  const uint64_t hits = profile.GetCacheHits();
  const uint64_t requests = runs + hits;
  // Without requests there is no heading either; the result is empty.
  if (requests == 0) return GStr();
  GStr text = "\nProfile data:\n";
  text += GStr::Format("\t%-20s %8" PRIu64 "\n", "Requests:", requests);
  if (hits != 0 && cache_hit_columns) {
    text += GStr::Format("\t%-20s %8.0lf%%\n", "Client cache hits:", Percent(hits, requests));
    text += GStr::Format("\t%-20s %8" PRIu64 "\n", "Times generated:", runs);
  }
  text += Milliseconds("Fastest run:", profile.GetFastestRun());
  text += Milliseconds("Average run:", profile.GetAverageRun());
  text += Milliseconds("Slowest run:", profile.GetSlowestRun());
  if (profile.GetAverageDBWait() > 0) text += Milliseconds("Average DB wait:", profile.GetAverageDBWait());
  text += Milliseconds("Average Kernel time:", profile.GetAverageKernelTime());
  text += Milliseconds("Average User time:", profile.GetAverageUserTime());
  const uint64_t generated = profile.GetBytesGenerated();
  if (generated != 0) {
    const uint64_t output = profile.GetBytesOutput();
    text += GStr::Format("\t%-20s %9s\n", "Bytes generated:", FormatSize(static_cast<double>(generated)).c_str());
    text += GStr::Format("\t%-20s %9s\n", "Bytes output:", FormatSize(static_cast<double>(output)).c_str());
    // The divisor is not 0 here: 250 bytes output of 1000 generated show as 25%.
    text += GStr::Format("\t%-20s %8.0lf%%\n", "Output ratio:", Percent(output, generated));
    const double total_ms = profile.GetTotalTime();
    // Guards the division below. The factor 1000 turns bytes per millisecond into bytes per
    // second: 5000 bytes in 250 ms give 20000.
    if (total_ms > 0) {
      const double per_second = static_cast<double>(generated) * 1000.0 / total_ms;
      text += GStr::Format("\t%-20s %9sbytes/sec\n", "Generating speed:", FormatSize(per_second).c_str());
    }
  }
  const GStr details = profile.GetDetails();
  if (!details.IsEmpty()) {
    text += "\nLast ztag-level profiling data:\n";
    text += details;
  }
  return text;
}

// Takes the sign of the double itself, because a cast to int would turn 0.4 ms into 0 and call the
// two equal.
int Sign(double difference) { return difference < 0 ? -1 : difference > 0 ? 1 : 0; }

}  // namespace

GStr FormatProfile(GProfile& profile, bool text_form, bool cache_hit_columns) {
  return text_form ? TextBlock(profile, cache_hit_columns) : TableCells(profile, cache_hit_columns);
}

void DisplayProfile(GHttpRequest& request, GProfile& profile, bool text_form, bool cache_hit_columns) {
  request.WriteString(FormatProfile(profile, text_form, cache_hit_columns));
}

// Leaves the row open, unlike FormatProfileSortHeader, so the caller writes the closing tag. The
// text form gets no heading, since its lines carry their own labels.
GStr FormatProfileHeader(bool text_form, bool cache_hit_columns) {
  if (text_form) return GStr();
  GStr cells = "<th>Requests</th>";
  if (cache_hit_columns) cells += "<th>CHit</th><th>Output</th>";
  for (const char* label : {"Fastest", "Average", "Slowest", "DBWait", "Kernel", "User", "Total"}) {
    cells += GStr::Format("<th>%s</th>", label);
  }
  return cells;
}

// Continues a row the caller has opened, perhaps with columns of its own, and closes it. The
// current letters and the extra query go into each link through SortLink.
GStr FormatProfileSortHeader(const char* sort, const char* more_query, bool cache_hit_columns) {
  GStr cells = GStr::Format("<th>%s</th>", SortLink("Requests", 'r', sort, more_query).c_str());
  if (cache_hit_columns) {
    for (const Column& column : kCacheHitColumns) {
      cells += GStr::Format("<th>%s</th>", SortLink(column.label, column.letter, sort, more_query).c_str());
    }
  }
  for (const Column& column : kTimeColumns) {
    cells += GStr::Format("<th>%s</th>", SortLink(column.label, column.letter, sort, more_query).c_str());
  }
  cells += "</tr>\n";
  return cells;
}

void DisplayProfileSortHeader(GHttpRequest& request, const char* sort, const char* more_query,
                              bool cache_hit_columns) {
  request.WriteString(FormatProfileSortHeader(sort, more_query, cache_hit_columns));
}

// Orders smallest first for each letter it knows; a caller that wants the largest first negates
// the result, as the functions page does for some columns. An unknown letter is a tie.
int CompareProfileColumn(GProfile& a, GProfile& b, char letter) {
  switch (letter) {
    // Counts become doubles before the subtraction, so 3 against 5 gives -2 and sorts as smaller,
    // where an unsigned difference would wrap to a large positive number.
    case 'r': return Sign(static_cast<double>(a.GetRequests()) - static_cast<double>(b.GetRequests()));
    case 'o': return Sign(static_cast<double>(a.GetRuns()) - static_cast<double>(b.GetRuns()));
    case 'h': return Sign(a.GetCacheHitRatio() - b.GetCacheHitRatio());
    case 'z': return Sign(a.GetTotalTime() - b.GetTotalTime());
    case 's': return Sign(a.GetSlowestRun() - b.GetSlowestRun());
    case 'a': return Sign(a.GetAverageRun() - b.GetAverageRun());
    case 'f': return Sign(a.GetFastestRun() - b.GetFastestRun());
    case 'k': return Sign(a.GetAverageKernelTime() - b.GetAverageKernelTime());
    case 'u': return Sign(a.GetAverageUserTime() - b.GetAverageUserTime());
    case 'w': return Sign(a.GetAverageDBWait() - b.GetAverageDBWait());
    default: return 0;
  }
}
