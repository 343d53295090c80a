// The sending half of ResponseOutput: flushes, pieces and their completions.
#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <mutex>

#include "engine/core/response/error_padding.h"
#include "engine/core/response/response_headers.h"
#include "engine/core/response/response_output.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/base/last_error.h"

namespace {

// The ordinary ways a client goes away; not worth an error-log line.
bool IsClientGone(uint32_t error) {
  return error == HSE_ERROR_CONNECTION_RESET || error == HSE_ERROR_CONNECTION_ABORTED ||
         error == HSE_ERROR_CONNECTION_INVALID || error == HSE_ERROR_CANCELLED;
}

}  // namespace

void ResponseOutput::MakeETag() {
  // An existing tag is kept, so the header or trailer and the recorded tag are the same text.
  if (etag_.IsEmpty()) etag_ = response_headers::QuotedETag(body_digest_);
}

// Settles the headers that depend on the body, then sends them. On a final flush the whole body is
// buffered, so its tag and length can be stated; otherwise the body goes chunked where that is
// allowed.
void ResponseOutput::SendHeadersOfBody(bool final) {
  if (final && etag_on_ && request_.GetErrorLevel() == 0) {
    MakeETag();
    headers_.Set("ETag", etag_);
    request_.RecordETag(etag_);
  }
  // Flush has already padded the body and completed the compressed stream, so the buffer's length
  // is what will really be sent.
  if (final && headers_.GetValue("Content-Length") == nullptr) {
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, buffer_ ? buffer_->GetLength() : 0);
    static const GStr kContentLength("Content-Length");
    headers_.Set(kContentLength, GStr(digits, static_cast<int>(written.ptr - digits)));
  }
  // A length, set by the page or just above, rules out chunked encoding.
  if (chunked_allowed_ && headers_.GetValue("Content-Length") == nullptr) {
    headers_.Set("Transfer-Encoding", "chunked");
    if (accepts_trailers_ && etag_on_) headers_.Set("Trailer", "ETag");
    chunked_ = true;
  }
  if (gzip_) headers_.Set("Content-Encoding", "gzip");
  // A body compressed ahead (a static file's copy) names its own Vary.
  const GStr* vary = headers_.GetValue("Vary");
  if (vary == nullptr || vary->view().find("Accept-Encoding") == std::string_view::npos) {
    static const GStr kVary("Vary");
    static const GStr kAcceptEncoding("Accept-Encoding");
    headers_.Set(kVary, kAcceptEncoding);
  }
  SendHeaders();
}

// Completes or syncs the buffered data, sends the headers if they are still due, then hands pieces
// to the host. The steps depend on this order: the headers may state the buffer's final length,
// and the body must follow them.
bool ResponseOutput::Flush(bool final, bool wait) {
  // The tag covers the whole body, so it cannot go into headers sent before the end. A client that
  // accepts trailers can still get it after the body.
  if (!final && etag_on_ && !accepts_trailers_) {
    GLog::AppendError("Warning: ETag support turned off because output buffer was explicitly flushed!");
    etag_on_ = false;
  }
  {
    std::lock_guard<GCriticalSection> lock(output_lock_);
    // Padding has to be written before Z_FINISH below closes the compressed stream.
    if (final && state_ < kFinishing && status_code_ >= 400) PadErrorBody(Buffer(), bytes_sent_);
    // Once finishing, the compressed stream is complete: nothing to sync.
    if (buffer_ && state_ < kFinishing) buffer_->Write(nullptr, 0, final ? Z_FINISH : Z_SYNC_FLUSH);
  }
  // Without chunking, a body sent before its end cannot announce its
  // length, unless it was announced ahead (a static file).
  if (!final && !chunked_allowed_ && headers_.GetValue("Content-Length") == nullptr) keep_alive_ = false;
  if (state_ == kStatusSet) SendHeadersOfBody(final);
  // An aborted or already finished output keeps its state, for instance a HEAD answer that ended
  // with its headers.
  if (final) {
    if (state_ != kAborted && state_ != kFinished) state_ = kFinishing;
    wait = true;
  }

  // The semaphore guards send_buffer_ and is held while a write is under way. Without `wait` a
  // busy output is not waited for: the data stays buffered for a completion or a later flush. A
  // waiting flush takes the semaphore again for each piece, because a synchronous OutputChunk
  // gives it back.
  if (GMutex::Acquire(output_semaphore_.Handle(), wait ? platform::kInfinite : 0)) {
    bool more = OutputChunk(wait, false);
    while (wait && more) {
      if (!GMutex::Acquire(output_semaphore_.Handle(), platform::kInfinite)) ThrowAssertion("false", "response", __LINE__);
      more = OutputChunk(true, false);
    }
    last_output_ms_ = Now();
  } else if (wait) {
    ThrowAssertion("false", "response", __LINE__);
  }
  if (output_errcode_ != 0 && !request_.IsIgnoringClientDisconnect()) ReportOutputError();
  return conn_;
}

void ResponseOutput::ReportOutputError() {
  const uint32_t error = output_errcode_;
  if (!IsClientGone(error)) {
    GLog::AppendError(GStr::Format("WriteClient failed with error %u: %s", error, GetErrorText(error).c_str()));
  }
  // The page part's handler runs as if the output were still open.
  output_errcode_ = 0;
  request_.OfferClientAborted();
  output_errcode_ = error;
  conn_ = false;
  keep_alive_ = false;
  state_ = kAborted;
}

bool ResponseOutput::ReleaseSemaphore() {
  if (output_semaphore_.Release()) return true;
  const GStr text = GStr::Format("*** Release of _output_semaphore failed in OutputChunk: %s\n",
                                 GetLastErrorText().c_str());
  std::fputs(text.c_str(), stderr);
  GLog::AppendError(text);
  return false;
}

// Sends one piece; the caller must hold the output semaphore. It is released on each way out
// except after a successful asynchronous write, where IOCompletion takes it over. The result tells
// a waiting Flush whether to come back for more.
bool ResponseOutput::OutputChunk(bool synchronous, bool after_completion) {
  if (output_errcode_ != 0) {
    ReleaseSemaphore();
    return false;
  }
  ChunkFramer::Piece piece;
  {
    std::lock_guard<GCriticalSection> lock(output_lock_);
    const bool finishing = state_ == kFinishing;
    GStr trailer;
    if (finishing && chunked_ && accepts_trailers_ && etag_on_) {
      MakeETag();
      trailer = "ETag: " + etag_ + "\r\n";
    }
    GDataBuffer nothing_buffered;
    ChunkFramer::Options options;
    options.chunked = chunked_;
    options.finishing = finishing;
    options.trident = trident_ && state_ < kFinishing;
    // After a completion a small rest is left to gather, so that writes do not shrink to a few
    // bytes each. An open chunk is continued regardless.
    options.threshold = after_completion ? kFlushBytes : 0;
    options.trailer = trailer.IsEmpty() ? nullptr : trailer.c_str();
    GDataBuffer& source = buffer_ ? *buffer_ : nothing_buffered;
    piece = framer_.Next(source, send_buffer_, options);
    if (!piece.due) {
      // An unchunked body that is used up has no closing frame, so finding the buffer empty is
      // what ends it.
      if (finishing && source.GetLength() == 0) state_ = kFinished;
      ReleaseSemaphore();
      return false;
    }
    if (piece.ended && !trailer.IsEmpty()) request_.RecordETag(etag_);
    bytes_sent_ += piece.body;
    // IOCompletion compares the bytes written with this to detect a short write.
    asked_ = static_cast<DWORD>(piece.length);
    if (piece.ended && finishing) state_ = kFinished;
  }
  // A request without host sends nothing: the semaphore comes back at once,
  // also for an asynchronous piece that no completion would ever follow.
  if (ecb_ == nullptr) {
    ReleaseSemaphore();
    return piece.more;
  }
  // The pending write needs this object and its send buffer, so it holds the owner. The reference
  // is taken before the call because the completion may run before WriteClient returns; for the
  // same reason no member is touched after an asynchronous success.
  if (!synchronous && owner_ != nullptr) owner_->AddRef();
  DWORD count = asked_;
  if (ecb_->WriteClient != nullptr &&
      ecb_->WriteClient(ecb_->ConnID, send_buffer_, &count, synchronous ? HSE_IO_SYNC : HSE_IO_ASYNC)) {
    if (synchronous) ReleaseSemaphore();
    return piece.more;
  }
  output_errcode_ = ecb_->WriteClient != nullptr ? platform::GetLastError() : kNoSuchFunction;
  // The caller (the request's thread or a completion) holds the owner too.
  if (!synchronous && owner_ != nullptr) owner_->Release();
  // Released after the error is stored, so the next holder of the semaphore sees it and stops.
  ReleaseSemaphore();
  return false;
}

// Called by the host when an asynchronous write ends, with the semaphore still held from the
// thread that started it. OutputChunk then starts the next piece or releases the semaphore; after
// an error it just releases. The owner reference dropped at the end is the one taken for the
// completed write, while a following write has its own.
void ResponseOutput::IOCompletion(EXTENSION_CONTROL_BLOCK*, LPVOID context, DWORD bytes, DWORD error) {
  auto* output = static_cast<ResponseOutput*>(context);
  RefBase_TS* owner = output->owner_;
  if (error != 0) {
    output->output_errcode_ = error;
  } else if (bytes < output->asked_) {
    output->output_errcode_ = HSE_ERROR_MESSAGE_TOO_LONG;
  }
  output->OutputChunk(false, true);
  // Last: this may let the request go.
  if (owner != nullptr) owner->Release();
}

bool ResponseOutput::WaitForLastWrite() {
  // A true result leaves the semaphore taken, so no new piece can start until it is released.
  if (GMutex::Acquire(output_semaphore_.Handle(), last_write_wait_ms_)) return true;
  GLog::AppendError("CRASH ALERT: Timeout while waiting for callback from asynchronous write!");
  return false;
}
