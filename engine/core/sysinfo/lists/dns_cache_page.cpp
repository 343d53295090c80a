/*
 * Draws the DNS cache as a sortable table. ShowDnsCachePage takes one listing from the cache and
 * sorts and prints that. CompareDnsEntries goes through the sort letters with CompareColumn, and
 * TimeToLive turns each expiry into text.
 */
#include "engine/core/sysinfo/lists/dns_cache_page.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/sysinfo/lists/sort_letters.h"
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/display/sort_link.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/network/dns_cache.h"
#include "engine/foundation/time/gdatetime.h"
#include "platform/time/clock.h"

namespace {

// Reduces a 64-bit difference to its sign, since narrowing it to int could lose it: 4294967296
// would become 0.
int Sign(int64_t difference) { return difference < 0 ? -1 : difference > 0 ? 1 : 0; }

// Gives the ascending order of one column; 0 is a tie and leaves the decision to the next letter.
int CompareColumn(const DNSEntry& a, const DNSEntry& b, char letter) {
  switch (letter) {
    case 'k': return std::strcmp(a.key.c_str(), b.key.c_str());
    case 'h': return std::strcmp(a.host_name.c_str(), b.host_name.c_str());
    case 'i': return Sign(static_cast<int64_t>(ntohl(a.ipv4)) - static_cast<int64_t>(ntohl(b.ipv4)));
    case 't': return Sign(a.expiry - b.expiry);
    default: return 0;
  }
}

GStr TimeToLive(const DNSEntry& entry, int64_t now) {
  // Tested first, because an expiry of 0 would pass the next test and show as expired.
  if (entry.expiry == 0) return GStr("-");
  // At now = 1000, an expiry of 1000 is already expired and 1060 leaves 60 seconds to format.
  if (entry.expiry <= now) return GStr("*expired*");
  return FormatDuration(entry.expiry - now);
}

}  // namespace

int CompareDnsEntries(const DNSEntry& a, const DNSEntry& b, const char* sort) {
  return CompareBySortLetters(sort, [&](char letter) { return CompareColumn(a, b, letter); });
}

void ShowDnsCachePage(GHttpRequest& request, std::string_view) {
  TraceScope trace("DNSCache::Display");
  DNSCache& cache = TheDNSCache();
  // Flushing comes before List, so the page shows the cache as the flush left it.
  if (IsSysinfoInputTrue(request, "flush")) cache.Flush();
  DNSCache::Listing listing = cache.List();
  // Taken once, so that all rows measure their remaining time against the same moment.
  const int64_t now = platform::Now();

  BeginSysinfoTablePage(request, "Sysinfo: DNS Cache", "DNS Cache");
  request.WriteString(GStr::Format("  Hash has %zu entries in %zu buckets.\n", listing.size, listing.buckets));
  request.WriteString(GStr::Format("(<a href=\"%s?flush=true\">Flush cache now!</a>)<br>\n",
                                   EscapedHtml(request.GetURL(false)).c_str()));
  if (listing.next_collection != 0) {
    GDateTime next;
    next.SetTime(listing.next_collection);
    request.WriteString(GStr::Format("Next expire at %s<br>\n", next.Format().c_str()));
  }

  const GStr sort = ReadSortLetters(request, "k");
  request.WriteString("<br><table cellspacing=\"0\" cellpadding=\"2\">\n");
  request.WriteString(GStr::Format("<tr><th>%s</th><th>%s</th><th>%s</th><th>%s</th></tr>\n",
                                   SortLink("Key", 'k', sort.c_str(), "").c_str(),
                                   SortLink("Hostname", 'h', sort.c_str(), "").c_str(),
                                   SortLink("IP", 'i', sort.c_str(), "").c_str(),
                                   SortLink("TTL", 't', sort.c_str(), "").c_str()));
  // A stable sort keeps entries that tie under all letters in the order List gave them.
  std::stable_sort(listing.entries.begin(), listing.entries.end(),
                   [&](const refptr<const DNSEntry>& a, const refptr<const DNSEntry>& b) {
                     return CompareDnsEntries(*a, *b, sort.c_str()) < 0;
                   });
  for (const refptr<const DNSEntry>& entry : listing.entries) {
    request.WriteString(GStr::Format(
        "<tr><td>%s</td><td>%s</td><td>%s</td><td align=\"right\">%s</td></tr>\n", EscapedHtml(entry->key).c_str(),
        EscapedHtml(entry->host_name).c_str(), EscapedHtml(entry->address_text).c_str(),
        TimeToLive(*entry, now).c_str()));
  }
  request.WriteString("</table>\n<br>\n<hr></body></html>\n");
}
