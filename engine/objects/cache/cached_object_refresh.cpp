// How often an object was reloaded, against how often it was asked for:
// the refresh figures of the cache pages. Requests are generated runs plus
// client cache hits; the age runs from the object's creation.
#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/display/sort_link.h"
#include "engine/foundation/time/gtime.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/cached_object.h"

namespace {

// Rates over the age are shown once the object lived this long.
constexpr int64_t kMinimumAgeSeconds = 300;

}  // namespace

GStr CachedObject::DisplayRefreshStats(bool text_form) {
  const int64_t refreshes = refresh_count_.load();
  const double requests = static_cast<double>(GetRequests());
  const int64_t now = CacheEnv().Now();
  const int64_t age = now - created_.load();
  const int64_t changed = changed_.load();
  // The first load is not counted as a refresh here, so rates need at least two. The conditions
  // also keep both divisors, the age and refreshes - 1, above zero.
  const bool rates = changed > 0 && refreshes - 1 >= 1 && age >= kMinimumAgeSeconds;
  // With 13 refreshes in 7200 seconds, 12 count: 12 * 3600 / 7200 gives 6.00 per hour, and the
  // delta is 7200 / 12 = 600 seconds.
  const double per_hour = rates ? static_cast<double>(refreshes - 1) * 3600 / static_cast<double>(age) : 0;
  const GStr delta = rates ? FormatDuration(age / (refreshes - 1)) : GStr();

  GStr out;
  if (text_form) {
    if (refreshes < 2) return out;
    out += "\nRefresh rate:\n";
    out.AppendFormat("\t%-20s %8lu\n", "Refresh count:", static_cast<unsigned long>(refreshes));
    // Without a request the ratio would divide by zero, so both figures are left out. With 4
    // refreshes and 200 requests they read 50.00 and 2.0%.
    if (requests >= 1) {
      out.AppendFormat("\t%-20s    %8.2lf\n", "Requests/refresh:", requests / static_cast<double>(refreshes));
      out.AppendFormat("\t%-20s   %8.1lf%%\n", "Refresh ratio:", static_cast<double>(refreshes) * 100 / requests);
    }
    // The time of the last refresh is shown even when the object is too young for rates; a change
    // time of 0 means none was recorded.
    if (changed > 0) {
      if (rates) {
        out.AppendFormat("\t%-20s    %8.2lf\n", "Refreshes per hour:", per_hour);
        out.AppendFormat("\t%-20s %9s\n", "Delta time:", delta.c_str());
      }
      out.AppendFormat("\t%-20s %9s (%s ago)\n", "Last refresh:", GTime(changed).Format("%Y-%m-%d %H:%M:%S").c_str(),
                       FormatDuration(now - changed).c_str());
    }
    return out;
  }

  // Each path through this part fills five columns, either one cell spanning all or 1 + 2 + 2, so
  // that rows stay aligned with the heads of DisplayRefreshHeader.
  if (refreshes < 2) {
    out = "<td colspan=\"5\">&nbsp;</td>";
  } else {
    out.AppendFormat("<td align=\"right\">%lu</td>", static_cast<unsigned long>(refreshes));
    if (requests >= 1) {
      out.AppendFormat("<td align=\"right\">%.2lf</td><td align=\"right\">%.1lf%%</td>",
                       requests / static_cast<double>(refreshes), static_cast<double>(refreshes) * 100 / requests);
    } else {
      out += "<td>&nbsp;</td><td>&nbsp;</td>";
    }
    if (rates) {
      out.AppendFormat("<td align=\"right\">%.2lf</td><td align=\"right\">%s</td>", per_hour, delta.c_str());
    } else {
      out += "<td colspan=\"2\">&nbsp;</td>";
    }
  }
  out += "</tr>\n";
  return out;
}

// The heads must keep the order in which DisplayRefreshStats writes its cells: count, requests per
// refresh, ratio, refreshes per hour, delta. The letter given to SortLink differs for each column.
GStr CachedObject::DisplayRefreshHeader(const char* sort, const char* more_query) {
  return GStr::Format("<th>%s</th><th>%s</th><th>%s</th><th>%s</th><th>%s</th></tr>\n",
                      SortLink("Refresh", 'p', sort, more_query).c_str(),
                      SortLink("Req/refr", 'q', sort, more_query).c_str(),
                      SortLink("Refr%", 'i', sort, more_query).c_str(),
                      SortLink("Ref/hour", 'c', sort, more_query).c_str(),
                      SortLink("Delta", 'd', sort, more_query).c_str());
}
