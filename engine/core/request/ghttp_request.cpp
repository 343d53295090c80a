/*
 * Sets up a request from the host's control block, reports on it while it runs and winds it up.
 * With a control block, the constructor copies its fields and StartOnHost joins the statistics
 * bucket, the background thread and the request log, in that order; without one it takes just the
 * start times and checks the locale. EndRequest tells the background thread, releases the bucket
 * and clears ecb_ and thread_, which other methods test before using them. request_lock_ keeps
 * EndRequest and GetStats apart.
 */
#include "engine/core/request/ghttp_request.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/background/background_thread.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/request/text/request_log_line.h"
#include "engine/core/request/text/request_path.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/network/dns_cache.h"
#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/time/gdatetime.h"
#include "platform/base/last_error.h"
#include "platform/text/process_locale.h"
#include "platform/threads/thread_id.h"
#include "platform/threads/thread_times.h"
#include "platform/time/clock.h"

namespace {

GStr Copy(const char* text) { return GStr(text ? text : ""); }

// "HTTP/1.1" as hosts give it is read directly; any other form goes through
// the scanner, which costs more than the rest of reading the field.
bool ParseHttpVersion(const char* text, int* major, int* minor) {
  // Each test guards the next: a text that ends early fails at its terminator before a later index
  // is read. "HTTP/1.1" passes; "HTTP/1.10" has '0' at index 8 and goes to the scanner.
  if (std::strncmp(text, "HTTP/", 5) == 0 && std::isdigit(static_cast<unsigned char>(text[5])) && text[6] == '.' &&
      std::isdigit(static_cast<unsigned char>(text[7])) && text[8] == '\0') {
    *major = text[5] - '0';
    *minor = text[7] - '0';
    return true;
  }
  // Both numbers are required: "HTTP/2" fills only one and fails.
  return std::sscanf(text, "HTTP/%d.%d", major, minor) == 2;
}

GStr StartTimeText() {
  GDateTime now;
  now.SetNow();
  return now.Format(nullptr, 3);
}

// The process locale is set to "C" once at start-up; a request only checks
// it, since setting it here would race with every other thread's use.
void CheckLocale() {
  const std::optional<std::string> locale = platform::SteadyProcessLocaleName();
  if (locale && *locale != "C") GLog::AppendError(GStr::Format("LC_ALL is '%s' instead of 'C'", locale->c_str()));
}

}  // namespace

GHttpRequest::GHttpRequest(EXTENSION_CONTROL_BLOCK* ecb, GThread* thread)
    : ecb_(ecb),
      thread_(thread),
      output_(ecb, response_headers_, *this, this),
      start_nanos_(platform::CurrentClock().MonotonicNanos()) {
  if (ecb_) {
    method_ = Copy(ecb_->lpszMethod);
    query_ = Copy(ecb_->lpszQueryString);
    path_info_ = NormalizePathInfo(Copy(ecb_->lpszPathInfo));
  }
  start_time_text_ = StartTimeText();
  CheckLocale();
  // A thread's times include work done before this request, so the values at the start are kept
  // and GetStats subtracts them.
  const platform::ThreadTimes times = platform::CurrentThreadTimes();
  start_kernel_ms_ = times.kernel_ms;
  start_user_ms_ = times.user_ms;
  if (ecb_) StartOnHost();
}

GHttpRequest::~GHttpRequest() {
  HandOverExpressions();
  // If EndRequest already ran, this second call finds ecb_ and thread_ null and returns at once.
  EndRequest();
}

// Later steps depend on earlier ones: the log line needs background_ and client_, and SetFlushFlag
// passes ConnID to the host, so it must be filled by then.
void GHttpRequest::StartOnHost() {
  GTraceModule trace(thread_ ? thread_->GetTracer() : nullptr, "GHttpRequest::GHttpRequest", "started at %s",
                     start_time_text_.c_str());
  if (GGlobal* global = GGlobal::Current()) {
    bucket_ = global->OpenBucket();
    request_number_ = global->NextRequestNumber();
    // The cast gives null for a missing thread or one of another type; the request then runs
    // without a log line and without begin and end notices.
    background_ = dynamic_cast<BackgroundThread*>(global->GetBackgroundThread(true));
  }
  if (thread_) {
    std::lock_guard<GCriticalSection> guard(thread_->GetLock());
    // A page part left from the thread's previous request would otherwise be reported by
    // GetPageLocation as this one's.
    thread_->SetPagePart(nullptr);
  }
  if (background_) background_->BeginRequest();
  // Several requests of one host at once need distinct handles.
  if (!ecb_->ConnID) ecb_->ConnID = this;

  GStr address;
  if (GetServerVariable("REMOTE_ADDR", address)) {
    client_ = GetParamInt("enable_hostname_lookups") != 0 ? LookUpHostName(address) : address;
  }

  PlaceLogLine(trace);
  GetScriptName();
  if (background_) background_->Wake();
  ReadAbuseLimit();
  ReadHttpVersion();
  SetFlushFlag();
  output_.RegisterCompletion();
}

GStr GHttpRequest::LookUpHostName(const GStr& address) {
  // The cache gives a name only once a forward look-up confirmed it.
  refptr<const DNSEntry> entry = TheDNSCache().Find(address.c_str(), true);
  if (entry && entry->name_known && !entry->host_name.IsEmpty()) return entry->host_name;
  return address;
}

// Keeps two positions: where the line was written, which EndRequest hands to the background
// thread, and that plus offset_shift in log_offset_. A line at 4096 with a shift of 30 gives 4126;
// a negative position gives -1.
void GHttpRequest::PlaceLogLine(GTraceModule& trace) {
  RequestLogBuffer* log = GetRequestLog();
  if (!log) return;
  const RequestLogStart line =
      FormatRequestLogStart(start_time_text_, client_, platform::CurrentThreadId(), method_, path_info_, query_);
  const int64_t position = log->WriteRequestLog(line.text, -1);
  log_line_position_ = position;
  log_offset_ = position < 0 ? -1 : position + line.offset_shift;
  trace.Printf("Logging request at offset %lld", static_cast<long long>(log_offset_));
}

void GHttpRequest::ReadAbuseLimit() {
  refptr<ZenItem> limit = GetParam(GStr("server_abuse_limit"));
  if (!limit) return;
  int count = kDefaultAbuseCount;
  int period = kDefaultAbusePeriod;
  const int read = std::sscanf(limit->GetString(), "%d/%d", &count, &period);
  // "20/60" sets both, "20" only the count, and unreadable text neither; a period below 1 becomes
  // 1, so "20/0" gives 20 and 1.
  if (read >= 1) abuse_count_ = count;
  if (read >= 2) abuse_period_ = period < 1 ? 1 : period;
}

void GHttpRequest::ReadHttpVersion() {
  GStr protocol;
  int major = 0;
  int minor = 0;
  if (GetServerVariable("SERVER_PROTOCOL", protocol) && ParseHttpVersion(protocol.c_str(), &major, &minor)) {
    // Major and minor in one number that can be compared: 1.1 becomes 1001, 2.0 becomes 2000.
    http_version_ = major * 1000 + minor;
  }
}

// Older hosts do not know the flush flag. The completion routine of
// asynchronous writes is registered by the output, which it belongs to.
void GHttpRequest::SetFlushFlag() {
  // The upper 16 bits hold the major version: 0x00070005 gives 7 and goes on, 0x00060001 gives 6
  // and returns.
  if (!ecb_->ServerSupportFunction || (ecb_->dwVersion >> 16) <= 6) return;
  // The flag travels as the pointer argument's own value, so the 1 is cast to a pointer, not
  // passed by address.
  if (!ecb_->ServerSupportFunction(ecb_->ConnID, HSE_REQ_SET_FLUSH_FLAG, reinterpret_cast<LPVOID>(uintptr_t{1}),
                                   nullptr, nullptr)) {
    GLog::AppendError(GStr::Format("*** IIS ServerSupportFunction HSE_REQ_SET_FLUSH_FLAG failed: %s\n",
                                   GetErrorText(platform::GetLastError()).c_str()));
  }
}

RequestLogBuffer* GHttpRequest::GetRequestLog() { return background_ ? &background_->GetRequestLog() : nullptr; }

void GHttpRequest::EndRequest() {
  std::lock_guard<GCriticalSection> guard(request_lock_);
  if (!ecb_ && !thread_) return;
  // Must come before thread_ is cleared: it stores the final time, which GetElapsedMs returns from
  // then on.
  GetElapsedMs();
  if (background_) {
    background_->EndRequest(log_line_position_);
    background_ = nullptr;
  }
  if (bucket_) {
    // Last use of the bucket: once the count drops, the bucket may be handed out, so the pointer
    // goes too.
    --bucket_->open_requests;
    bucket_ = nullptr;
  }
  ecb_ = nullptr;
  thread_ = nullptr;
}

bool GHttpRequest::GetPageLocation(GStr& file, int32_t& line) {
  if (!thread_ || !thread_->GetPagePart()) return false;
  file = thread_->GetPagePart()->GetModelName();
  line = thread_->GetLine();
  return true;
}

void GHttpRequest::ReportUnhealthy(const GStr& text) {
  if (!ecb_ || !ecb_->ServerSupportFunction) return;
  if (ecb_->ServerSupportFunction(ecb_->ConnID, HSE_REQ_REPORT_UNHEALTHY, const_cast<char*>(text.c_str()), nullptr,
                                  nullptr)) {
    return;
  }
  GLog::AppendError(GStr::Format("*** IIS ServerSupportFunction HSE_REQ_REPORT_UNHEALTHY failed: %s\n",
                                 GetErrorText(platform::GetLastError()).c_str()));
}

refptr<ZenItem> GHttpRequest::GetStats() {
  // When another thread asks for these figures, the lock stops EndRequest from clearing thread_
  // between a test and its use.
  std::lock_guard<GCriticalSection> guard(request_lock_);
  refptr<ZenItem> stats = new ZenItem();
  stats->SetHash();
  auto number = [&stats](const char* key, double value, int precision = 0) {
    stats->SetHashItem(new ZenItem(value, precision), key);
  };
  auto text = [&stats](const char* key, const GStr& value) { stats->SetHashItem(new ZenItem(value.c_str()), key); };
  auto flag = [&stats](const char* key, bool value) { stats->SetHashItem(new ZenItem(value), key); };
  text("url", GetURL(true));
  text("path", path_info_);
  text("method", method_);
  text("remote_host", client_);
  number("httpstatus", output_.GetStatusCode());
  number("errorlevel", error_level_);
  number("bufstate", output_.GetState());
  flag("gzip", output_.IsGzip());
  number("request_id", session_request_number_);
  number("global_id", request_number_);
  number("bytes_generated", output_.GetBytesGenerated());
  number("bytes_output", output_.GetBytesSent());
  number("elapsed_time", GetElapsedMs(), 2);
  number("db_wait", db_wait_ms_.load(std::memory_order_relaxed), 2);
  // Another thread's times come from its task stat, in clock ticks: never
  // below what the request started with.
  if (thread_) {
    const bool own_thread = thread_->GetThreadId() == platform::CurrentThreadId();
    const platform::ThreadTimes times =
        own_thread ? platform::CurrentThreadTimes() : platform::ThreadTimesOf(thread_->GetThreadId());
    number("kernel_time", std::max(0.0, times.kernel_ms - start_kernel_ms_), 2);
    number("user_time", std::max(0.0, times.user_ms - start_user_ms_), 2);
  } else {
    number("kernel_time", kernel_ms_, 2);
    number("user_time", user_ms_, 2);
  }
  flag("ignore_client_disconnect", ignore_disconnect_.load());
  if (session_) {
    text("session_id", GStr(session_->GetId().c_str()));
  } else {
    // The keys session_id and username are present in either case, with an empty item when there
    // is no session or identity.
    stats->SetHashItem(new ZenItem(), "session_id");
  }
  number("userid", identity_ ? identity_->id : 0);
  if (identity_) {
    text("username", identity_->login);
  } else {
    stats->SetHashItem(new ZenItem(), "username");
  }
  if (thread_) text("threadid", GStr::Format("%lX", thread_->GetThreadId()));
  return stats;
}

double GHttpRequest::GetElapsedMs() {
  if (!thread_) return elapsed_ms_;
  // Nanoseconds to milliseconds: 2,500,000 becomes 2.5.
  elapsed_ms_ = static_cast<double>(platform::CurrentClock().MonotonicNanos() - start_nanos_) / 1e6;
  return elapsed_ms_;
}

const char* GHttpRequest::ScratchPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // scratch_ owns the text, so the returned pointer stays usable after the call and the caller
  // frees nothing.
  scratch_.push_back(GStr::FormatV(format, args).str());
  va_end(args);
  return scratch_.back().c_str();
}
