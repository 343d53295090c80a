/*
 * Builds the three table cells that describe one engine thread. The thread's state picks the basic
 * texts first; facts about its served request and a stack dump are then appended to them. The
 * thread's lock is held throughout, so the cells describe one moment.
 */
#include "engine/core/sysinfo/thread_row.h"

#include <mutex>

#include "engine/core/sysinfo/sysinfo_input.h"
#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/system/system_texts.h"

namespace {

// This code gets a fixed phrase of its own in the row; other nonzero codes are shown with their
// number and error text.
constexpr uint32_t kOutputTruncated = 10040;

GStr CancelForm(const ThreadRowContext& context, unsigned long id) {
  return " " + AdminFormStart(*context.request) +
         GStr::Format("<input type=\"hidden\" name=\"cancel\" value=\"%lu\">\n<input type=\"submit\" "
                      "value=\"cancel\">\n</form>",
                      id);
}

// What the thread's request adds: a cancel form for another thread's
// request, its output failure and where its script is.
void AddRequestFacts(GThread& shown, const ThreadRowContext& context, GStr& request_cell, GStr& since) {
  // The counted reference keeps the request alive while its facts are read.
  const refptr<ThreadRequest> served = shown.GetServedRequest();
  if (!served) return;
  // The drawing thread gets no button, as the threads page ignores a cancel aimed at its own
  // request.
  if (&shown != context.caller) since += CancelForm(context, shown.GetThreadId());
  if (auto* http = dynamic_cast<GHttpRequest*>(served.get())) {
    const uint32_t code = http->GetOutput().GetOutputError();
    if (code == kOutputTruncated) {
      request_cell += "<br>\n<b>--WriteClient IO-error: Output truncated</b>";
    } else if (code != 0) {
      request_cell += GStr::Format("<br>\n<b>--WriteClient IO-error %u: %s</b>", code,
                                   EscapedHtml(GetErrorText(code)).c_str());
    }
  }
  const GStr location = shown.GetLocation(true);
  if (!location.IsEmpty()) request_cell += "<br><pre>\nLocation: " + EscapedHtml(location) + "\n</pre>";
}

}  // namespace

GStr DisplayThread(GThread& shown, const ThreadRowContext& context) {
  TraceScope trace("GThread::Display");
  // GetUserName and GetServedRequest take this lock again further down, so it has to be one that
  // its holder can re-enter.
  std::lock_guard<GCriticalSection> guard(shown.GetLock());
  GStr user = "-";
  GStr request_cell;
  GStr since = "&nbsp;";
  const int64_t started = shown.GetGenerationStart();
  // The order decides: a thread with a generator is shown by it even when it is the caller or the
  // background thread.
  if (GCacheObj* generator = shown.GetGenerator()) {
    const GStr name = shown.GetUserName();
    // Drops a domain prefix: in "DOM\ann" the backslash is at 3, so Mid(4) gives "ann". Without
    // one, -1 + 1 keeps the whole name.
    user = EscapedHtml(name.Mid(name.ReverseFind('\\') + 1));
    request_cell = EscapedHtml(generator->GetName());
    since = GStr::Format("%s %s", FormatDuration(context.now - started).c_str(),
                         shown.IsRestartAware() ? "(restart aware)" : "");
  } else if (&shown == context.caller) {
    user = "(you)";
    request_cell = "/sysinfo/threads";
  } else if (context.background_id != 0 && shown.GetThreadId() == context.background_id) {
    request_cell = "(background thread)";
  } else {
    request_cell = "(idle)";
    since = FormatDuration(context.now - started);
  }
  if (!shown.GetTransactions().empty()) request_cell += " (Has DB-connection)";
  AddRequestFacts(shown, context, request_cell, since);
  if (GTracer* tracer = shown.GetTracer()) {
    TraceLine("Dumping stack");
    const GStr dump = tracer->GetStackDump();
    if (!dump.IsEmpty()) request_cell += "<br>\n<pre>\n" + EscapedHtml(dump) + "\n</pre>";
  }
  // The cells are pasted in as they are, so whatever is added to them must be escaped beforehand.
  return GStr::Format("<td>%s</td><td>%s</td><td>%s</td>", user.c_str(), request_cell.c_str(), since.c_str());
}
