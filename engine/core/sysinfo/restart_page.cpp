/*
 * Restarts the engine, or ends the process, in two steps that share one address. A request without
 * a valid confirmation gets a form, which carries the admin token and posts back to the same page.
 * The confirmed POST gets a notice that returns the browser to the overview after 5 seconds, and
 * only then is the restart or exit asked for.
 */
#include "engine/core/global/exit_request.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/sysinfo/sysinfo_input.h"
#include "engine/core/sysinfo/sysinfo_pages.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

void WriteConfirmationForm(GHttpRequest& request, const GStr& script) {
  request.WriteString(GStr::Format(
      "<html><head><title>Sysinfo: Restart</title></head>\n<body bgcolor=\"#ffffff\"><h1><a "
      "href=\"%s/sysinfo\">Sysinfo</a>: Restart Confirmation</h1>\n",
      script.c_str()));
  request.WriteString(AdminFormStart(request));
  request.WriteString(
      "<p><input type=\"checkbox\" name=\"confirm\" value=\"true\">&nbsp;Yes, I wish to restart the "
      "application!</p>\n<input type=\"submit\" value=\"Submit\">\n</form>\n<hr>\n</body></html>\n");
}

void WriteEngaged(GHttpRequest& request, const GStr& script) {
  request.WriteString(GStr::Format(
      "<html><head><title>Sysinfo: Restart</title>\n<meta http-equiv=\"refresh\" content=\"5;url=%s/sysinfo\">\n"
      "</head>\n<body bgcolor=\"#ffffff\"><h1><a href=\"%s/sysinfo\">Sysinfo</a>: Restart</h1>\n<p>Application "
      "restart engaged!<br>\nNormal operations will resume in a while..</p>\n<hr>\n</body></html>\n",
      script.c_str(), script.c_str()));
}

}  // namespace

void ConfirmRestart(GHttpRequest& request, std::string_view) {
  TraceScope trace("GAction::ConfirmRestart");
  const bool exit = InputIs(request, "confirm", "exit");
  // The value alone is not enough: a link with "confirm=true" in its query is no POST with the
  // token, so it gets the form again.
  const bool confirmed = (exit || InputIs(request, "confirm", "true")) && IsAdminPost(request);
  const GStr script = EscapedHtml(request.GetScriptName());
  request.HttpOK("200 OK", "Content-Type: text/html");
  if (!confirmed) {
    WriteConfirmationForm(request, script);
    return;
  }
  WriteEngaged(request, script);
  // The answer is finished before the engine is told to go down, so the notice does not depend on
  // what follows.
  request.Close(false, false);
  // Without a host that can stop the process in order, the engine restarts.
  if (exit && RequestProcessExit()) return;
  GGlobal::Current()->ScheduleRestart();
}
