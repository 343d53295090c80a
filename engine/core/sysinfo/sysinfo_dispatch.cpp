// Which page answers which rest of a "/sysinfo" path: one line per page, in
// the order they are tried. A rest matches when its first `compared`
// characters equal the entry's text, ignoring case; counting the
// terminating NUL makes the comparison exact ("/threads/" is not
// "/threads", while "/dbx" is "/db").
#include <strings.h>

#include "engine/core/stats/rrd/page/rrd_page.h"
#include "engine/core/sysinfo/sysinfo.h"
#include "engine/core/sysinfo/lists/dns_cache_page.h"
#include "engine/core/sysinfo/lists/functions_page.h"
#include "engine/core/sysinfo/lists/rates_page.h"
#include "engine/core/sysinfo/lists/scope_page.h"
#include "engine/core/sysinfo/lists/sessions_page.h"
#include "engine/core/sysinfo/sysinfo_pages.h"

namespace {

struct SysinfoPage {
  const char* text;
  size_t compared;
  void (*show)(GHttpRequest& request, std::string_view rest);
};

constexpr SysinfoPage kPages[] = {
    {"", 1, DisplayGlobal},
    {"/", 2, DisplayGlobal},
    {"/threads", 9, DisplayThreads},
    {"/db", 3, DisplayDatabases},
    {"/database", 9, DisplayDatabases},
    {"/log", 4, ViewLogFile},
    {"/cache", 6, ViewCache},
    {"/dns", 4, ShowDnsCachePage},
    {"/rates", 6, ShowRatesPage},
    {"/appscope", 9, ShowAppScopePage},
    {"/funcs", 6, ShowFunctionsPage},
    {"/session", 8, ShowSessionsPage},
    {"/com", 4, DisplayCOMCache},
    {"/rrd/", 5, ShowRrdPage},
    {"/rrd", 5, ShowRrdPage},  // the graphs' index without its slash
    {"/restart", 8, ConfirmRestart},
};

}  // namespace

bool ShowSysinfoPage(GHttpRequest& request, const GStr& rest) {
  for (const SysinfoPage& page : kPages) {
    if (strncasecmp(rest.c_str(), page.text, page.compared) == 0) {
      page.show(request, rest.view());
      return true;
    }
  }
  return false;
}
