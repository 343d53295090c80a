/*
 * Draws the table of registered overloads with their run statistics. ShowFunctionsPage fetches the
 * overloads from the current registry, sorts them through CompareOverloads and writes one row
 * each, leaving the statistics cells and their headings to the profile display. StatisticsOf feeds
 * both sorting and rows, so an overload is ordered by the figures it shows.
 */
#include "engine/core/sysinfo/lists/functions_page.h"

#include <algorithm>
#include <cstring>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/stats/gprofile.h"
#include "engine/core/sysinfo/lists/profile_display.h"
#include "engine/core/sysinfo/lists/sort_letters.h"
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/foundation/display/sort_link.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

// An overload that keeps no statistics shows as one never run.
GProfile& StatisticsOf(const RegisteredOverload& overload) {
  // One instance stands in for all overloads without statistics, so callers must only read from
  // it: a run recorded here would show on each of them.
  static GProfile none;
  return overload.statistics ? *overload.statistics : none;
}

// The columns whose lower-case letter lists the largest figure first.
bool LargestFirst(char letter) { return letter == 'k' || letter == 'u' || letter == 'w'; }

int CompareColumn(const RegisteredOverload& a, const RegisteredOverload& b, char letter) {
  // Handled here because CompareProfileColumn has no case for 'n' and would report a tie.
  if (letter == 'n') return std::strcmp(a.signature.c_str(), b.signature.c_str());
  const int order = CompareProfileColumn(StatisticsOf(a), StatisticsOf(b), letter);
  // For 'k', 5 ms against 2 ms compares as 1 and becomes -1, which lists the 5 ms overload first.
  return LargestFirst(letter) ? -order : order;
}

}  // namespace

int CompareOverloads(const RegisteredOverload& a, const RegisteredOverload& b, const char* sort) {
  return CompareBySortLetters(sort, [&](char letter) { return CompareColumn(a, b, letter); });
}

void ShowFunctionsPage(GHttpRequest& request, std::string_view) {
  TraceScope trace("ZenFuncs::Display");
  FunctionRegistry* registry = CurrentFunctionRegistry();
  std::vector<RegisteredOverload> overloads;
  // Without a registry the page still appears, with 0 entries in 0 buckets.
  if (registry) overloads = registry->ListOverloads();
  BeginSysinfoTablePage(request, "Sysinfo: Registered Funtions", "Registered Functions");
  request.WriteString(GStr::Format("  Hash has %zu entries in %zu buckets.\n", overloads.size(),
                                   registry ? registry->GetBucketCount() : 0));
  const GStr sort = ReadSortLetters(request, "n");
  request.WriteString("<br><table cellspacing=\"0\" cellpadding=\"2\">\n");
  request.WriteString(GStr::Format("<tr><th>%s</th>", SortLink("Function", 'n', sort.c_str(), "").c_str()));
  // Completes the heading row opened above. Its last argument must match the one DisplayProfile
  // gets below, or headings and cells would fall out of step.
  DisplayProfileSortHeader(request, sort.c_str(), "", false);
  std::stable_sort(overloads.begin(), overloads.end(), [&](const RegisteredOverload& a, const RegisteredOverload& b) {
    return CompareOverloads(a, b, sort.c_str()) < 0;
  });
  for (const RegisteredOverload& overload : overloads) {
    request.WriteString(GStr::Format("<tr><td>%s</td>", EscapedHtml(overload.signature).c_str()));
    DisplayProfile(request, StatisticsOf(overload), false, false);
  }
  request.WriteString("</table>\n<br>\n<hr></body></html>\n");
}
