/*
 * Writes the COM entities page, whose middle part comes from the COM cache layer; head and closing
 * tags are the same with or without one.
 */
#include "engine/core/comlayer/com_cache_layer.h"
#include "engine/core/sysinfo/sysinfo_input.h"
#include "engine/core/sysinfo/sysinfo_pages.h"
#include "engine/foundation/hooks/trace_hooks.h"

void DisplayCOMCache(GHttpRequest& request, std::string_view) {
  TraceScope trace("GGlobal::DisplayCOMCache");
  request.HttpOK("200 OK", "Content-Type: text/html");
  request.WriteString(GStr::Format(
      "<html><head><title>Sysinfo: COM Entities</title></head>\n<body bgcolor=\"#ffffff\"><h1><a "
      "href=\"%s/sysinfo\">Sysinfo</a>: COM Entities</h1>\n",
      EscapedHtml(request.GetScriptName()).c_str()));
  // A null layer is an ordinary case: the page is still answered with 200 and carries a notice.
  if (ComCacheLayer* com = ComCache()) {
    request.WriteString(com->DisplayCOMCache());
  } else {
    request.WriteString("<p>This engine has no COM bridge: there are no COM entities.</p>\n");
  }
  request.WriteString("<hr></body></html>\n");
}
