/*
 * Writes the rate table as one HTML page: the entry and bucket counts, a link for each context,
 * and below them the entries of the context picked by the request. A context link comes back to
 * the same page with the option "context" set, and the sort links carry that context along. Names
 * are HTML-escaped where they are shown and URL-encoded where they go into a link.
 */
#include "engine/core/sysinfo/lists/rates_page.h"

#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/stats/rates.h"
#include "engine/core/input_option/input_option.h"
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/foundation/codecs/url_codec.h"
#include "engine/foundation/display/sort_link.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

// Takes the string by value because UrlEncode rewrites its argument in place, and the callers
// still need the plain text to show.
GStr Encoded(GStr text) {
  UrlEncode(text);
  return text;
}

void WriteContextTable(GHttpRequest& request, Rates& rates, const GStr& context) {
  request.WriteString(
      GStr::Format("Showing entries for context <b>%s</b><br><br>", EscapedHtml(context).c_str()));
  const GStr sort = ReadSortLetters(request, "r");
  // A sort link without the context would lead back to a page without the table, because an empty
  // context writes none.
  GStr more = "&context=";
  more += Encoded(context);
  request.WriteString("<br><table cellspacing=\"0\" cellpadding=\"2\">\n");
  request.WriteString(GStr::Format("<tr><th>%s</th><th>%s</th><th>%s</th></tr>\n",
                                   SortLink("Name", 'n', sort.c_str(), more.c_str()).c_str(),
                                   SortLink("Period", 'p', sort.c_str(), more.c_str()).c_str(),
                                   SortLink("Rate", 'r', sort.c_str(), more.c_str()).c_str()));
  // GetEntries gets the sort letters as well, so the rows are written in the order in which they
  // arrive.
  for (const refptr<RateEntry>& entry : rates.GetEntries(context, sort.c_str())) {
    request.WriteString(GStr::Format("<tr><td>%s</td><td align=\"right\">%d</td><td align=\"right\">%.6lf</td></tr>\n",
                                     EscapedHtml(entry->GetName()).c_str(), entry->GetPeriod(), entry->GetRate()));
  }
  request.WriteString("</table>\n");
}

}  // namespace

void ShowRatesPage(GHttpRequest& request, std::string_view) {
  TraceScope trace("Rates::Display");
  Rates& rates = SysinfoApplication().GetRates();
  BeginSysinfoTablePage(request, "Sysinfo: Avgrate Entries", "Rate Entries");
  request.WriteString(
      GStr::Format("  Hash has %d entries in %zu buckets.<br>\n", rates.GetCount(), rates.GetBucketCount()));
  request.WriteString("Contexts:<br>\n");
  for (const GStr& context : rates.GetContexts()) {
    request.WriteString(GStr::Format("- <a href=\"?context=%s\">%s</a><br>\n", Encoded(context).c_str(),
                                     EscapedHtml(context).c_str()));
  }
  const GStr context = InputOption(request, "context");
  if (!context.IsEmpty()) WriteContextTable(request, rates, context);
  request.WriteString("<br>\n<hr></body></html>\n");
}
