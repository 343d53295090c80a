// The end of a request: a valid answer in every case, the statistics, the
// completion of its request-log line, then the request lets go of host and
// thread.
#include <mutex>

#include "engine/core/background/background_thread.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request/text/request_log_line.h"
#include "engine/core/response/completion_field.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/time/gdatetime.h"
#include "platform/threads/thread_times.h"
#include "platform/time/clock.h"

namespace {

// `reason` goes into the HTML unescaped, so pass only text that is valid markup; the callers here
// pass literals.
GStr ApplicationErrorPage(const char* reason) {
  return GStr::Format(
      "<html><head><title>Application Error</title></head>\n<body><h1>Application Error!</h1>\n"
      "<strong>%s</strong>\n</body></html>\n",
      reason);
}

}  // namespace

void GHttpRequest::MarkTraceError() {
  if (thread_ && thread_->GetTracer()) thread_->GetTracer()->MarkError();
}

// `warning` is itself a format string and must hold exactly one %lX, filled with the thread id, or
// 0 without a thread. The headers are cleared before the status is set, so none of the page's own
// survive into the error answer.
void GHttpRequest::AnswerInstead(const char* status, const char* warning, const char* reason) {
  MarkTraceError();
  output_.ClearHeaders();
  output_.HttpOK(status, nullptr, false);
  GLog::AppendError(GStr::Format(warning, thread_ ? thread_->GetThreadId() : 0ul));
  output_.WriteString(ApplicationErrorPage(reason), false);
  output_.Close(false);
}

void GHttpRequest::Completed() {
  GTraceModule trace(thread_ ? thread_->GetTracer() : nullptr, "GHttpRequest::Completed");
  std::lock_guard<GCriticalSection> guard(request_lock_);
  // EndRequest clears both links, so a second call stops here and nothing is counted or logged
  // twice.
  if (!ecb_ && !thread_) return;
  // Work without a control block owes no host an answer, so an empty output is fine there.
  if (output_.GetState() == ResponseOutput::kNothing && ecb_) {
    AnswerInstead("500 Unexpected statuscode", "Warning - The request in thread %lX did not give a valid status",
                  "The request did not give a valid status");
  }
  if (in_main_) {
    AnswerInstead("500 Request aborted unexpectedly", "Warning - The request in thread %lX aborted unexpectedly",
                  "The request aborted unexpectedly!");
    in_main_ = false;
  }
  // What a page left unsent goes now: every request ends with its whole answer.
  if (ecb_ && output_.IsConnected()) output_.Close(false);
  // A page may have set the encoding itself, so the header counts as well as the output's own
  // compression.
  const GStr* encoding = response_headers_.GetValue("Content-Encoding");
  const bool gzip = output_.IsGzip() || (encoding != nullptr && *encoding == "gzip");
  const char transfer = request_log::TransferLetter(output_.IsChunked(), output_.IsKeepAlive(), gzip,
                                                    output_.GetState() == ResponseOutput::kAborted);
  const uint32_t generated = output_.GetBytesGenerated();
  const uint32_t sent = output_.GetBytesSent();
  GGlobal* global = GGlobal::Current();
  // Also keeps the percentage from dividing by zero; 10000 bytes generated and 2500 sent trace as
  // 25%.
  if (generated > 0) {
    trace.Printf("Request generated %ld bytes, sent %ld bytes%s => %.0lf%%", static_cast<long>(generated),
                 static_cast<long>(sent), output_.IsGzip() ? " (after compression)" : "", sent * 100.0 / generated);
    if (global) global->GetProfile().AddBytes(generated, sent);
  }
  UpdateCPUTimes();
  const double elapsed = GetElapsedMs();
  trace.Printf("Thread CPU usage - kernel: %.0lf ms (%.1lf%%), user: %.0lf ms (%.1lf%%)", kernel_ms_,
               elapsed > 0 ? kernel_ms_ * 100 / elapsed : 0.0, user_ms_, elapsed > 0 ? user_ms_ * 100 / elapsed : 0.0);
  const int32_t status = output_.GetStatusCode();
  if (global) {
    // Only the processor time no earlier bucket took is added: with 80 ms used and 50 already
    // counted by UpdateStats, 30 go in here. A 304 is never also passed as a successful action.
    global->AddBucketRequest(status == 304, action_result_ && status != 304, elapsed, kernel_ms_ - kernel_counted_ms_,
                             user_ms_ - user_counted_ms_);
  }
  const double db_wait = db_wait_ms_.load(std::memory_order_relaxed);
  trace.Printf("Total time waiting for DB statements: %.1lf ms (%.1lf%%)", db_wait,
               elapsed > 0 ? db_wait * 100 / elapsed : 0.0);
  if (ecb_ && background_ && log_offset_ >= 0) {
    const GStr field = request_log::CompletionField(status, error_level_, static_cast<long>(sent), transfer, elapsed);
    background_->GetRequestLog().WriteRequestLog(field, log_offset_ + kLogStatusField);
  }
  if (std::shared_ptr<DBRequestLog> rows = global ? global->GetRequestLog() : nullptr; rows && ecb_) {
    rows->AddNode(MakeLogRow(status, generated, sent, elapsed, gzip));
  }
  HandOverExpressions();
  if (global) global->CountErrorLevel(error_level_);
  if (error_level_ > 3) MarkTraceError();
  // Request 3 ending in 404 renames its trace; request 10, or any 401 (the usual login challenge),
  // does not.
  if (request_number_ < 10 && status >= 400 && status != 401 && thread_ && thread_->GetTracer()) {
    GDateTime now;
    now.SetNow();
    thread_->GetTracer()->Rename(
        GStr::Format("early_error_%s_%lX.err", now.Format("CCYYMMDD_hhmmss_fff").c_str(), thread_->GetThreadId()).c_str());
  }
  if (thread_) {
    // Taken while the request lock is held; code that takes the two in the opposite order could
    // deadlock.
    std::lock_guard<GCriticalSection> thread_guard(thread_->GetLock());
    thread_->SetPagePart(nullptr);
  }
  // Must come before EndRequest, which drops the control block the write goes through.
  output_.WaitForLastWrite();
  if (background_) background_->Wake();
  if (thread_) {
    const GStr profile = thread_->GetProfileText();
    thread_->FlushProfile(profile.IsEmpty() ? profile : "Profiling data for current request:\n\n" + profile);
  }
  // Stays last, because the steps above still need the host, thread and background links.
  EndRequest();
}

// Reads the calling thread's clock, so only the serving thread may call it. The totals are
// replaced, not added to, which makes repeated calls harmless: started at 120 ms and now at 150
// gives 30.
void GHttpRequest::UpdateCPUTimes() {
  if (!thread_) return;
  const platform::ThreadTimes now = platform::CurrentThreadTimes();
  kernel_ms_ = now.kernel_ms - start_kernel_ms_;
  user_ms_ = now.user_ms - start_user_ms_;
}

void GHttpRequest::UpdateStats() {
  GGlobal* global = GGlobal::Current();
  if (!global) return;
  global->RefreshClock();
  // The end belongs to the next bucket: a clock equal to `end` already moves the request.
  if (!bucket_ || global->GetClock() < bucket_->end) return;
  UpdateCPUTimes();
  global->AddBucketTimes(bucket_, kernel_ms_ - kernel_counted_ms_, user_ms_ - user_counted_ms_);
  // Remembers what the old bucket took, so the next move or Completed adds just the rest.
  kernel_counted_ms_ = kernel_ms_;
  user_counted_ms_ = user_ms_;
  --bucket_->open_requests;
  bucket_ = global->OpenBucket();
}
