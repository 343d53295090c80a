// Request headers (with the client behind trusted proxies) and response
// headers.
#include <algorithm>
#include <mutex>

#include "engine/core/background/request_log_buffer.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request/text/forwarded_client.h"
#include "engine/core/request/text/header_text_check.h"
#include "engine/core/request/text/request_log_line.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/trace/gtrace_module.h"

// Needs the control block. The client flags are handed to the output even when no headers could be
// read.
void GHttpRequest::ReadHeaders() {
  if (!ecb_) return;
  GTraceModule trace(thread_ ? thread_->GetTracer() : nullptr, "GHttpRequest::ReadHeaders");
  GStr raw;
  if (ReadServerVariable("ALL_RAW", raw, &trace)) request_headers_.Parse(raw.c_str(), raw.GetLength());

  const GStr* agent = request_headers_.GetValue("User-Agent");
  trident_ = agent && agent->view().find("Trident/6") != std::string_view::npos;
  const GStr* te = request_headers_.GetValue("TE");
  accepts_trailers_ = te && te->view().find("trailers") != std::string_view::npos;
  output_.SetClientFlags(accepts_trailers_, trident_);

  const GStr* forwarded = request_headers_.GetValue("X-Forwarded-For");
  if (forwarded && !forwarded->IsEmpty()) TakeForwardedClient(*forwarded);
}

void GHttpRequest::TakeForwardedClient(const GStr& forwarded) {
  HostAcl proxies;
  proxies.Add(GetParam("reverse_proxy").c_str());
  // Any client can send X-Forwarded-For, so it counts only when the connecting address matches
  // "reverse_proxy". client_ also decides what ShowsErrorDetails reveals.
  if (proxies.entries().empty() || proxies.Check(client_.c_str()) != 1) return;
  const GStr address = FindForwardedClient(proxies, forwarded);
  if (address.IsEmpty()) return;

  // The field is as wide as the old client made it. If that had 25 characters and exceeded
  // kLogClientWidth, a shorter address is padded to 25 and covers it fully; a longer one is not
  // written, as it would run into the next field.
  const int width = std::max(kLogClientWidth, client_.GetLength());
  RequestLogBuffer* log = log_line_position_ >= 0 ? GetRequestLog() : nullptr;
  if (address.GetLength() <= width && log) {
    log->WriteRequestLog(FormatLogClientField(address, width), log_line_position_ + kLogClientField);
  }
  // The name lookup can take long, so it is done before the lock is taken.
  const GStr client = GetParamInt("enable_hostname_lookups") != 0 ? LookUpHostName(address) : address;
  std::lock_guard<GCriticalSection> guard(request_lock_);  // GetStats reads it from other threads
  client_ = client;
}

bool GHttpRequest::GetHeader(const char* name, GStr& value) {
  const GStr* found = request_headers_.GetValue(name);
  if (!found) return false;
  value = *found;
  return true;
}

// The header is stored in any case; false tells the caller that the headers have already gone out.
bool GHttpRequest::SetHeader(const GStr& name, const GStr& value) {
  CheckHeaderText(name, value);
  response_headers_.Set(name, value);
  return output_.GetState() < ResponseOutput::kHeadersSent;
}

bool GHttpRequest::ClearHeaders() { return output_.ClearHeaders(); }
