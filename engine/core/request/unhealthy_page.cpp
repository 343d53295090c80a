/*
 * Writes the state of an application that cannot serve. The client's address is checked first, and
 * a client not admitted gets only the fixed error text. For the others the page frame goes around
 * WriteHealthHeadings, which makes no check itself and so relies on its caller's.
 */
#include "engine/core/request/unhealthy_page.h"

#include "engine/core/global/gglobal.h"
#include "engine/core/request/errors/error_pages.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/network/host_acl.h"

namespace {

// The text is taken by value because HtmlEscape changes it in place. The heading is written
// unescaped, so it must be fixed markup.
void WriteHaltReason(GHttpRequest& request, const char* heading, GStr halt_text) {
  HtmlEscape(halt_text);
  request.WriteString(GStr::Format("<h1>%s</h1>\n<b><pre>\n", heading));
  request.WriteString(halt_text);
  request.WriteString("\n</pre></b><p>\n");
}

}  // namespace

void WriteUnhealthyPage(GHttpRequest& request, GGlobal& global) {
  if (global.GetSysinfoAcl()->Check(request.GetClientAddress().c_str()) <= 0) {
    request.WriteString(error_pages::kApplicationError);
    return;
  }
  TraceScope trace("GGlobal::Display");
  request.WriteString("<html><head><title>System Information</title></head>\n<body bgcolor=\"#ffffff\">\n");
  WriteHealthHeadings(request, global);
  request.WriteString("</body></html>");
}

void WriteHealthHeadings(GHttpRequest& request, GGlobal& global) {
  // A failed start is tested before a halt, so at most one reason is written.
  if (!global.IsInitialised()) {
    WriteHaltReason(request, "Initialization Error!", global.GetHaltText());
  } else if (global.IsHalted()) {
    WriteHaltReason(request, "Application Halted!", global.GetHaltText());
  }
  if (global.IsRestartScheduled()) request.WriteString("<h1>Application restart has been scheduled!</h1>\n");
}
