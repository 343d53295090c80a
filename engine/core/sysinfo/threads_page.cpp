// The threads page: one row per engine thread. A POSTed "cancel" with the
// page's token aborts that thread's request and redirects back.
#include <cstdlib>
#include <vector>

#include "engine/core/global/gglobal.h"
#include "engine/core/sysinfo/sysinfo_input.h"
#include "engine/core/sysinfo/sysinfo_pages.h"
#include "engine/core/sysinfo/thread_row.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

void CancelThread(GGlobal& global, GThread* caller, unsigned long id) {
  if (caller && caller->GetThreadId() == id) return;  // the page's own request
  const refptr<ThreadRequest> served = global.FindServedRequest(id);
  if (auto* request = dynamic_cast<GHttpRequest*>(served.get())) {
    TraceLine("Cancelling thread %lX", id);
    request->Abort(false, true);
  }
}

// The rows, made while the thread map is held and written after it is let
// go, so that a slow client never holds up threads entering the engine.
std::vector<GStr> MakeRows(GGlobal& global, const ThreadRowContext& context, size_t& buckets) {
  std::vector<GStr> rows;
  global.VisitThreads(
      [&](unsigned long id, GThread* thread) {
        GStr row = GStr::Format("<tr><td>%4lX</td>", id);
        if (thread) {
          TraceLine("Displaying thread %lX", id);
          row += DisplayThread(*thread, context);
        } else {
          row += "<td>&nbsp;</td><td>(null)</td>";
        }
        rows.push_back(row + "</tr>\n");
      },
      &buckets);
  return rows;
}

}  // namespace

void DisplayThreads(GHttpRequest& request, std::string_view) {
  TraceScope trace("GGlobal::DisplayThreads");
  GGlobal& global = *GGlobal::Current();
  GThread* caller = global.GetThread(false);
  if (HasInputOption(request, "cancel") && IsAdminPost(request)) {
    CancelThread(global, caller, strtoul(InputOption(request, "cancel").c_str(), nullptr, 10));
    request.Redirect(request.GetScriptName() + "/sysinfo/threads");
    return;
  }
  ThreadRowContext context;
  context.request = &request;
  context.caller = caller;
  if (BackgroundWorker* background = global.GetBackgroundThread(false)) context.background_id = background->GetThreadId();
  context.now = global.GetClock();
  size_t buckets = 0;
  const std::vector<GStr> rows = MakeRows(global, context, buckets);

  request.HttpOK("200 OK", "Content-Type: text/html");
  request.WriteString(TablePageHead(request, "Threads", "Threads"));
  request.WriteString(GStr::Format("Hash has %d entries in %d buckets.<br>\n", static_cast<int>(rows.size()),
                                   static_cast<int>(buckets)));
  request.WriteString("<table cellspacing=\"0\" cellpadding=\"2\">\n");
  request.WriteString("<tr><th>Id</th><th>User</th><th>Request</th><th>Since</th></tr>\n");
  for (const GStr& row : rows) {
    request.WriteString(row);
    request.Flush(false, false);
  }
  request.WriteString("</table>\n<hr></body></html>\n");
}
