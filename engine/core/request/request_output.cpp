// The request's output: its ResponseOutput, and what the output asks of
// the request.
#include <mutex>

#include "engine/core/cache/gcache_obj.h"
#include "engine/core/pagelayer/page_layer.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/hooks/trace_hooks.h"

bool GHttpRequest::HttpOK(const char* status, const char* extra_headers, bool send_now) {
  return output_.HttpOK(status, extra_headers, send_now);
}

bool GHttpRequest::SendHeaders() { return output_.SendHeaders(); }

bool GHttpRequest::Write(const char* text, int length, bool bypass_capture, bool flush_now, bool keep_leading_space) {
  return output_.Write(text, length, bypass_capture, flush_now, keep_leading_space);
}

bool GHttpRequest::WriteString(const GStr& text, bool bypass_capture) { return output_.WriteString(text, bypass_capture); }

bool GHttpRequest::Flush(bool final, bool wait) { return output_.Flush(final, wait); }

refptr<GDataBuffer> GHttpRequest::SetCapture(GDataBuffer* target) { return output_.SetCapture(target); }

bool GHttpRequest::Redirect(const GStr& url) { return output_.Redirect(url); }

// The launcher writes to the client, so it must run before the output is closed. Without a thread
// there is nothing to close.
void GHttpRequest::Close(bool show_errors, bool client_gone) {
  if (!thread_) return;
  TraceScope trace("GHttpRequest::Close", [&] { return GStr::Format("show_errors=%s", show_errors ? "true" : "false"); });
  if (show_errors) RunErrorLauncher();
  output_.Close(client_gone);
}

// Holds request_lock_ through the whole close, launcher included; meanwhile another thread's
// IsClientConnected times out and answers true.
void GHttpRequest::Abort(bool show_errors, bool client_gone) {
  std::lock_guard<GCriticalSection> guard(request_lock_);
  if (!thread_) return;
  TraceScope trace("GHttpRequest::Abort", [&] { return GStr::Format("show_errors=%s", show_errors ? "true" : "false"); });
  Close(show_errors, client_gone);
  // Set last, so that IsActive does not report the request as aborted while the launcher still
  // runs.
  aborted_.store(true);
}

bool GHttpRequest::IsPageLoaded() {
  if (!thread_) return false;
  // The generator belongs to the thread, so its pointer and load state are read under the thread's
  // lock, not the request's.
  std::lock_guard<GCriticalSection> guard(thread_->GetLock());
  GCacheObj* page = thread_->GetGenerator();
  return page != nullptr && page->GetLoadState() != GCacheObj::kNotCacheable;
}

// Without a thread or a current page the tag is dropped.
void GHttpRequest::RecordETag(const GStr& tag) {
  if (!thread_) return;
  std::lock_guard<GCriticalSection> guard(thread_->GetLock());
  if (GCacheObj* page = thread_->GetGenerator()) page->AddETag(tag.c_str());
}

// The page part running when the client went away may handle H024 with its
// error handler; otherwise the request simply stops producing output. Only
// on the request's own thread: a handler works in the request's scopes.
void GHttpRequest::OfferClientAborted() {
  // Both sides are compared as ValuesThread pointers, since a cast to a base class may change the
  // address.
  if (!thread_ || CurrentValuesThread() != static_cast<ValuesThread*>(thread_)) return;
  PagePartView* part = thread_->GetPagePart();
  if (!part) return;
  refptr<GErrMsg> error = new GErrMsg('H', 24);
  // The handler's answer is ignored: handled or not, the error is not added to the list.
  Pages().CallErrorHandler(*part, *error, *this);
}

// Never lowers the level. A level raised here lets RunErrorLauncher start a configured launcher
// even when no error was listed.
void GHttpRequest::RaiseErrorLevel(int32_t level) {
  if (level > error_level_) error_level_ = level;
}
