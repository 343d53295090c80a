/*
 * Collects a response's body and decides when its status, headers and data go to the host. state_
 * starts at kNothing; HttpOK moves it to kStatusSet, SendHeaders to kHeadersSent, and closing
 * leads to kFinished, or kAborted on failure. Write sets a default status if there is none,
 * buffers the text and calls Flush when enough bytes or time have gathered; Close sends the rest.
 * output_lock_ guards the buffer, which asynchronous completions also read, and conn_ turns false
 * once no more output is accepted.
 */
#include "engine/core/response/response_output.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/response/response_headers.h"
#include "engine/foundation/buffers/gzipbuffer.h"
#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/base/last_error.h"
#include "platform/time/clock.h"

namespace {

bool IsLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* YesNo(bool value) { return value ? "true" : "false"; }

}  // namespace

// A missing host block is allowed: the request then counts as not HEAD, and output is processed
// without being sent.
ResponseOutput::ResponseOutput(EXTENSION_CONTROL_BLOCK* ecb, GHeaderList& headers, OutputRequest& request,
                               RefBase_TS* owner)
    : ecb_(ecb),
      headers_(headers),
      request_(request),
      owner_(owner),
      head_(ecb != nullptr && ecb->lpszMethod != nullptr && std::strcmp(ecb->lpszMethod, "HEAD") == 0),
      start_ms_(Now()),
      last_output_ms_(start_ms_) {}

ResponseOutput::~ResponseOutput() = default;

// Asked after every write; its timers run a tenth of a second and more.
uint64_t ResponseOutput::Now() const { return platform::CurrentClock().CoarseMonotonicMs(); }

// Must have succeeded before an asynchronous write is started, since IOCompletion is what releases
// the semaphore and the owner reference of such a write.
void ResponseOutput::RegisterCompletion() {
  if (ecb_ == nullptr) return;
  if (ecb_->ServerSupportFunction == nullptr) {
    GLog::AppendError("*** The host offers no ServerSupportFunction: asynchronous writes cannot complete");
    return;
  }
  auto* function = reinterpret_cast<LPVOID>(&ResponseOutput::IOCompletion);
  // The host's convention: the context travels in the data-type argument.
  if (!ecb_->ServerSupportFunction(ecb_->ConnID, HSE_REQ_IO_COMPLETION, function, nullptr,
                                   reinterpret_cast<LPDWORD>(this))) {
    GLog::AppendError(GStr::Format("*** IIS ServerSupportFunction HSE_REQ_IO_COMPLETION failed: %s\n",
                                   GetLastErrorText().c_str()));
  }
}

void ResponseOutput::SetETagSupport(bool on, int32_t limit_ms) {
  etag_on_ = on;
  etag_limit_ms_ = limit_ms;
}

// Made on first use, because gzip_ decides its kind and is settled only when the status is set.
// Write and Flush call this with output_lock_ held.
GDataBuffer& ResponseOutput::Buffer() {
  if (!buffer_) {
    buffer_ = gzip_ ? static_cast<GDataBuffer*>(new GZipBuffer(kGzipLevel)) : new GDataBuffer(0, kBufferBlock);
  }
  return *buffer_;
}

// compression_ is 0 while undecided, positive when wanted and negative when refused. An undecided
// "text/html" body with "gzip, deflate" accepted ends at 1 with gzip_ set; without gzip in the
// request it ends at -1.
void ResponseOutput::DecideCompression() {
  if (compression_ == 0 && response_headers::WantsCompression(headers_)) compression_ = 1;
  if (compression_ > 0 && request_.GetParamInt("disable_compression") == 0) {
    GStr accepted;
    if (request_.GetHeader("Accept-Encoding", accepted) && response_headers::AcceptsGzip(accepted)) {
      gzip_ = true;
      TraceLine("Enabling gzipped output");
    }
  }
  compression_ = gzip_ ? 1 : -1;
}

int16_t ResponseOutput::SetCompression(int16_t mode) {
  const int16_t previous = compression_;
  // Once a status is set the choice has been made, so a later mode is ignored; the caller still
  // gets the current value.
  if (state_ == kNothing) compression_ = mode;
  return previous;
}

// Sets the status and prepares the headers. It may be called again until the headers are sent;
// after that it returns false and changes nothing.
bool ResponseOutput::HttpOK(const char* status, const char* extra_headers, bool send_now) {
  TraceScope trace("GHttpRequest::HttpOK", [&] { return GStr::Format("status='%s'", status); });
  if (state_ != kNothing) {
    if (state_ != kStatusSet) {
      TraceLine("Status was already set to %d - Returning early!", status_code_);
      return false;
    }
    // A new status starts a new response: what was written for the old one
    // goes, and so does its share of the entity tag.
    std::lock_guard<GCriticalSection> lock(output_lock_);
    buffer_ = nullptr;
    body_digest_ = GMD5();
    status_text_ = GStr();
    headers_ = GHeaderList();
  }
  // Parsed before the defaults are added, so these fill just what the page left open.
  if (extra_headers != nullptr) headers_.Parse(extra_headers, static_cast<int>(std::strlen(extra_headers)));
  // Reads the leading digits, so "302 Moved" gives 302. A text without a number gives 0 and makes
  // the result false, although the status has been stored by then.
  status_code_ = std::atoi(status);
  // A 304 has no body, so it needs neither default headers nor a choice of compression.
  if (status_code_ != 304) {
    response_headers::AddDefaults(headers_, request_.IsPageLoaded(), platform::Now());
    DecideCompression();
  }
  // Has to precede SendHeaders, which acts in this state alone.
  state_ = kStatusSet;
  status_text_ = status;
  TraceLine("HTTP Status set to %d", status_code_);
  if (ecb_ != nullptr) ecb_->dwHttpStatusCode = static_cast<DWORD>(status_code_);
  if (send_now) SendHeaders();
  return status_code_ != 0;
}

bool ResponseOutput::ClearHeaders() {
  headers_ = GHeaderList();
  // The list is emptied in any case; the result tells whether that was still in time to affect the
  // answer.
  return state_ < kHeadersSent;
}

// The result says that sending was attempted, not that it worked: a refusal by the host also
// returns true and shows as kAborted in state_.
bool ResponseOutput::SendHeaders() {
  TraceScope trace("GHttpRequest::SendHeaders");
  if (state_ != kStatusSet) return false;
  response_headers::FinishForSending(headers_, status_code_, request_.GetCharset());
  const GStr text = headers_.ToString();
  TraceLine("Headers:\n%s", text.c_str());
  if (ecb_ == nullptr) {
    state_ = kHeadersSent;
  } else {
    HSE_SEND_HEADER_EX_INFO info{status_text_.c_str(), text.c_str(), static_cast<DWORD>(status_text_.GetLength()),
                                 static_cast<DWORD>(text.GetLength()), keep_alive_ ? 1 : 0};
    if (ecb_->ServerSupportFunction != nullptr &&
        ecb_->ServerSupportFunction(ecb_->ConnID, HSE_REQ_SEND_RESPONSE_HEADER_EX, &info, nullptr, nullptr)) {
      state_ = kHeadersSent;
    } else {
      const uint32_t error = ecb_->ServerSupportFunction != nullptr ? platform::GetLastError() : kNoSuchFunction;
      // This error is kept out of the log, but the output is aborted and the error level raised
      // all the same.
      if (error != HSE_ERROR_INVALID_PARAMETER) {
        GLog::AppendError(GStr::Format(
            "*** IIS ServerSupportFunction HSE_REQ_SEND_RESPONSE_HEADER_EX failed: %s\nCalled with the following "
            "data:\nStatus: %s\nHeaders: %s\nKeepalive: %s",
            GetErrorText(error).c_str(), status_text_.c_str(), text.c_str(), YesNo(keep_alive_)));
      }
      request_.RaiseErrorLevel(3);
      state_ = kAborted;
    }
  }
  // A HEAD answer ends with its headers. The buffered body served at most to compute the length
  // and is dropped, and clearing conn_ makes later writes return false.
  if (head_ && state_ == kHeadersSent) {
    conn_ = false;
    state_ = kFinished;
    std::lock_guard<GCriticalSection> lock(output_lock_);
    buffer_ = nullptr;
  }
  return true;
}

bool ResponseOutput::Write(const char* text, int length, bool bypass_capture, bool flush_now,
                           bool keep_leading_space) {
  if (text == nullptr) return true;
  if (length < 0) length = static_cast<int>(std::strlen(text));
  if (length == 0) return true;
  // Captured text does not touch the status, the entity tag or the connection; it just counts as
  // generated.
  if (capture_ && !bypass_capture) {
    capture_->Write(text, length);
    bytes_generated_ += length;
    return true;
  }
  if (!conn_) return false;
  if (state_ == kNothing) {
    // Blanks before the first real text do not start a response: "\r\n <p>" is written as "<p>",
    // and a text of blanks alone leaves the state at kNothing, so a page can still set a status or
    // redirect.
    if (!keep_leading_space) {
      while (length > 0 && IsLeadingSpace(*text)) {
        ++text;
        --length;
      }
      if (length == 0) return true;
    }
    HttpOK("200 OK", nullptr, false);
  }
  // Digested before the buffer may compress it, so the tag depends on the text and not on the
  // encoding.
  if (etag_on_) body_digest_.Update(text, length);
  int buffered;
  {
    std::lock_guard<GCriticalSection> lock(output_lock_);
    Buffer().Write(text, length);
    bytes_generated_ += length;
    buffered = buffer_->GetLength();
  }
  if (flush_now) {
    Flush(false, true);
    return conn_;
  }
  const uint64_t now = Now();
  if (etag_on_ && !accepts_trailers_) {
    // The tag needs the whole body before the headers: hold it all, unless
    // the page's limit for that has passed.
    if (etag_limit_ms_ > 0 && now - start_ms_ > static_cast<uint64_t>(etag_limit_ms_)) {
      etag_on_ = false;
    } else {
      return conn_;
    }
  }
  if (state_ == kStatusSet) {
    // Size alone sends the headers early just where chunking is allowed; otherwise the flush could
    // cost the kept connection. After kFlushAfterMs the client gets its data regardless. Neither
    // flush waits for a write still under way.
    if (now - start_ms_ > kFlushAfterMs || (buffered >= kFlushBytes && chunked_allowed_)) Flush(false, false);
  } else if (state_ == kHeadersSent) {
    if (buffered >= kFlushBytes || now - last_output_ms_ > kFlushAfterMs) Flush(false, false);
  }
  return conn_;
}

bool ResponseOutput::WriteString(const GStr& text, bool bypass_capture) {
  return Write(text.c_str(), text.GetLength(), bypass_capture, false, false);
}

// Returning the former target lets captures nest: the caller keeps it and sets it again when done.
refptr<GDataBuffer> ResponseOutput::SetCapture(GDataBuffer* target) {
  refptr<GDataBuffer> previous = capture_;
  capture_ = target;
  return previous;
}

bool ResponseOutput::Redirect(const GStr& url) {
  TraceScope trace("GHttpRequest::Redirect", [&] { return GStr::Format("newurl='%s'", url.c_str()); });
  // Any status set before, even one not yet sent, rules out a redirect.
  if (state_ != kNothing) throw new GFuncExc(refptr<GErrMsg>(new GErrMsg('S', 38)).get());
  // The URL becomes part of a header text that is parsed as lines, where a line break would start
  // another header.
  if (std::strpbrk(url.c_str(), "\r\n") != nullptr) {
    refptr<GErrMsg> error = new GErrMsg('S', 4);
    error->SetAttr("errmsg", "A redirect URL must not contain CR or LF");
    throw new GFuncExc(error.get());
  }
  keep_alive_ = false;
  const bool ok = HttpOK("302 Moved", GStr::Format("Location: %s", url.c_str()).c_str(), false);
  if (ok) {
    // The header carries the URL as given; the copy inside the HTML attribute has to be escaped.
    GStr shown = url;
    HtmlEscape(shown);
    // Bypasses a capture, so the redirect's body reaches the client even while output is being
    // collected.
    WriteString(GStr::Format("<html><head><title>Document Moved</title></head>\n<body><h1>Document moved</h1>\n"
                             "<p>The requested document can be found <a href=\"%s\">here</a>.</p></body></html>\n",
                             shown.c_str()),
                true);
    Close(false);
  }
  return ok;
}

// Ends the output. A client that is gone gets nothing more; otherwise a response without status
// becomes an empty "200 OK" and the final flush waits until the data is handed over. A second call
// finds conn_ false and does not flush again.
void ResponseOutput::Close(bool client_gone) {
  if (client_gone) {
    if (conn_) {
      TraceLine("Request aborted because client has closed the connection");
      state_ = kAborted;
    }
  } else {
    if (state_ == kNothing) HttpOK("200 OK", nullptr, false);
    TraceLine("Flushing buffered data..");
    if (conn_) {
      Flush(true, true);
      TraceLine("Flushing done!");
    }
  }
  conn_ = false;
}
