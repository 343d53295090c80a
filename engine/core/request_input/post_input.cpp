/*
 * Takes the request's body from the server's control block in one of two ways. ReadPostData reads
 * it whole into body_, once, when the data or its length is first asked for. HandleAsyncPostData
 * instead makes this object the source of an AsyncFormReader, and ReadAsyncPostData appends to the
 * buffer the two share. Both ways keep their progress in read_ and total_, check the speed of the
 * upload, and lend out the request's place through ClientWaitScope while they wait for the client.
 * Once IsAsync holds, GetPostData raises an error instead of reading.
 */
#include "engine/core/request_input/post_input.h"

#include <algorithm>
#include <cstring>

#include "engine/core/request_input/async_separator.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/base/last_error.h"
#include "platform/time/clock.h"

namespace {

[[noreturn]] void RaiseTooMuch(int number, uint32_t bytes, uint32_t limit) {
  refptr<GErrMsg> error = new GErrMsg('W', number);
  error->SetAttrNumber("bytes", bytes);
  error->SetAttrNumber("limit", limit);
  throw new GFatalExc(error.get());
}

// A body the client did not send is the client's fault: 408 when it sent
// nothing more within the host's time limit, else 400.
[[noreturn]] void RaiseLengthMismatch(uint32_t got, uint32_t expected, bool timed_out) {
  refptr<GErrMsg> error = new GErrMsg('W', 6);
  error->SetAttrNumber("got", got);
  if (expected == PostInput::kUnknownLength) {
    error->SetAttr("expected", "the end of the body");
  } else {
    error->SetAttrNumber("expected", expected);
  }
  throw new GHttpExc(error.get(), timed_out ? "408 Request Timeout" : "400 Bad Request");
}

uint64_t NowMs() { return platform::CurrentClock().MonotonicMs(); }

}  // namespace

PostInput::PostInput(EXTENSION_CONTROL_BLOCK* ecb, ParamLookup params, ClientWait* client_wait)
    : ecb_(ecb), params_(std::move(params)), client_wait_(client_wait) {}

PostInput::~PostInput() = default;

double PostInput::CheckPostSpeed(uint32_t bytes) { return speed_.Check(bytes, read_, total_, params_); }

void PostInput::CheckLimits(bool urlencoded, uint32_t bytes, bool delivered_whole) {
  if (urlencoded) {
    // The parameter's reference lives until the end of the statement, so the raw pointer stays
    // valid during the call.
    const uint32_t limit = UrlencodedLimit(params_ ? params_("max_post_urlencoded_data").get() : nullptr);
    TraceLine("Checking urlencoded limit: got %d, limit %d", static_cast<int>(bytes), static_cast<int>(limit));
    if (bytes > limit) RaiseTooMuch(36, bytes, limit);
  }
  // A body that came complete with the request is not held to the general limit, only to the
  // URL-encoded one.
  if (!delivered_whole) {
    refptr<ZenItem> parameter = params_ ? params_("max_post_data") : nullptr;
    const uint32_t limit = PostDataLimit(parameter ? parameter->GetString() : nullptr);
    TraceLine("Checking POST limit: got %d, limit %d", static_cast<int>(bytes), static_cast<int>(limit));
    if (bytes > limit) RaiseTooMuch(5, bytes, limit);
  }
}

DWORD PostInput::ReadClient(char* buffer, DWORD wanted, bool& failed) {
  DWORD size = wanted;
  failed = !ecb_->ReadClient(ecb_->ConnID, buffer, &size);
  // The error code is fetched right after the call, before another call can replace it. Each read
  // sets timed_out_ anew, so it describes the last read only.
  timed_out_ = failed && platform::GetLastError() == HSE_ERROR_TIMED_OUT;
  return failed ? 0 : std::min(size, wanted);
}

void PostInput::ReadPostData(bool urlencoded) {
  if (ecb_ == nullptr || read_started_) return;
  // Set before reading, so that a read that raised is not begun a second time.
  read_started_ = true;
  TraceScope trace("GHttpRequest::ReadPostData", [this] {
    return GStr::Format("total %lu bytes, %lu bytes available", static_cast<unsigned long>(ecb_->cbTotalBytes),
                        static_cast<unsigned long>(ecb_->cbAvailable));
  });
  total_ = ecb_->cbTotalBytes;
  if (total_ == 0) return;
  if (total_ == kUnknownLength) {
    ReadUnknownLength(urlencoded);
  } else {
    ReadKnownLength(urlencoded);
  }
}

void PostInput::ReadKnownLength(bool urlencoded) {
  const uint32_t available = std::min(ecb_->cbAvailable, total_);
  read_ = available;
  // The announced length is checked before memory for it is taken.
  CheckLimits(urlencoded, total_, available == total_);
  // One byte more than the body keeps a NUL behind it: 10 bytes of data use 11.
  body_.assign(static_cast<size_t>(total_) + 1, '\0');
  if (available > 0) memcpy(body_.data(), ecb_->lpbData, available);
  CheckPostSpeed(available);
  // A body already complete needs no wait, so the place is not lent out.
  if (read_ == total_) return;
  ClientWaitScope waiting(client_wait_);
  while (read_ < total_) {
    bool failed;
    const DWORD count = ReadClient(body_.data() + read_, std::min<DWORD>(total_ - read_, kReadPiece), failed);
    if (count == 0) break;
    read_ += count;
    const double speed = CheckPostSpeed(count);
    TraceLine("ReadClient returned %d bytes, POST speed is %.1lf bytes/second", static_cast<int>(count), speed);
  }
  // A failed read and an early end both leave the loop short of total_; timed_out_ from the last
  // read picks the status.
  if (read_ != total_) RaiseLengthMismatch(read_, total_, timed_out_);
  waiting.End();
}

void PostInput::ReadUnknownLength(bool urlencoded) {
  read_ = ecb_->cbAvailable;
  CheckLimits(urlencoded, read_, false);
  body_.assign(ecb_->lpbData, ecb_->lpbData + read_);
  CheckPostSpeed(read_);
  ClientWaitScope waiting(client_wait_);
  for (;;) {
    // Makes room for one more piece behind the bytes read so far. Resizing may move the storage,
    // so the address is taken afresh for each read.
    body_.resize(static_cast<size_t>(read_) + kReadPiece);
    bool failed;
    const DWORD count = ReadClient(body_.data() + read_, kReadPiece, failed);
    // Without an announced length only a read of zero bytes that did not fail marks the end; a
    // failure means the body is incomplete.
    if (failed) RaiseLengthMismatch(read_, kUnknownLength, timed_out_);
    if (count == 0) break;
    // Keeps read_ below kUnknownLength, so the sum can neither wrap around nor look like the
    // marker.
    if (count > kUnknownLength - 1 - read_) RaiseTooMuch(5, kUnknownLength - 1, kUnknownLength - 1);
    read_ += count;
    // No length was announced, so the limits are checked again after each piece; at most one piece
    // beyond them is read.
    CheckLimits(urlencoded, read_, false);
    const double speed = CheckPostSpeed(count);
    TraceLine("ReadClient returned %d bytes, POST speed is %.1lf bytes/second", static_cast<int>(count), speed);
  }
  waiting.End();
  // From here on the counted length replaces the marker, and GetPostDataLength returns it.
  total_ = read_;
  body_.resize(static_cast<size_t>(read_) + 1);
  body_[read_] = '\0';
  // Clearing makes GetPostData answer null for an empty body, not a pointer to a lone NUL.
  if (read_ == 0) body_.clear();
}

const char* PostInput::GetPostData(bool urlencoded) {
  if (IsAsync()) throw new GFatalExc(new GErrMsg('W', 32));
  ReadPostData(urlencoded);
  return body_.empty() ? nullptr : body_.data();
}

uint32_t PostInput::GetPostDataLength() {
  // Without async reading the body is read first, since an unannounced length is known only at its
  // end. With async reading the result is the announced length, which may be kUnknownLength.
  if (!IsAsync()) ReadPostData(false);
  return total_;
}

void PostInput::HandleAsyncPostData(const char* method) {
  if (ecb_ == nullptr || IsAsync() || method == nullptr || strcasecmp(method, "POST") != 0) return;
  total_ = ecb_->cbTotalBytes;
  const uint32_t available = total_ == kUnknownLength ? ecb_->cbAvailable : std::min(ecb_->cbAvailable, total_);
  // For an unknown length the marker itself stays in to_read_ and is not counted down; only a read
  // that brings nothing, other than by a timeout, sets it to 0.
  to_read_ = total_ == kUnknownLength ? kUnknownLength : total_ - available;
  read_ = 0;
  TraceScope trace("GHttpRequest::HandleAsyncPostData", [&] {
    return GStr::Format("%ld bytes available, %lu bytes left to read", static_cast<long>(available),
                        static_cast<unsigned long>(to_read_));
  });
  work_.resize(kAsyncPiece);
  const int size = static_cast<int>(std::min<uint32_t>(total_, kAsyncPiece));
  async_buffer_ = new GDataBuffer(size, size);
  async_buffer_->Write(ecb_->lpbData, static_cast<int>(available));
  read_ += available;
  CheckPostSpeed(available);
  TraceLine("Parsing POST data of type '%s'", ecb_->lpszContentType ? ecb_->lpszContentType : "");
  // AsyncSeparatorFor raises for a type it cannot split, and reader_ then stays unset.
  reader_ = std::make_unique<AsyncFormReader>(AsyncSeparatorFor(ecb_->lpszContentType), async_buffer_,
                                              static_cast<AsyncBodySource&>(*this));
}

bool PostInput::ReadAsyncPostData() {
  if (!IsAsync()) return false;
  TraceScope trace("GHttpRequest::ReadAsyncPostData", [this] {
    return GStr::Format("%lu bytes left to read", static_cast<unsigned long>(to_read_));
  });
  if (to_read_ == 0) {
    TraceLine("Got %lu bytes of data - no more data left", static_cast<unsigned long>(read_));
    return true;
  }
  ClientWaitScope waiting(client_wait_);
  const bool read = ReadAsyncRound();
  waiting.End();
  return read;
}

// Gathers pieces until the round's time is over or nothing is left to read, so one call can append
// several pieces, and the speed is checked once for their sum.
bool PostInput::ReadAsyncRound() {
  const uint64_t started = NowMs();
  uint32_t got = 0;
  for (;;) {
    bool failed;
    const DWORD count = ReadClient(work_.data(), std::min<uint32_t>(to_read_, kAsyncPiece), failed);
    if (count > 0) {
      async_buffer_->Write(work_.data(), static_cast<int>(count));
      if (to_read_ != kUnknownLength) to_read_ -= count;
      read_ += count;
      got += count;
      if (NowMs() - started < kAsyncReadRoundMs && to_read_ != 0) continue;
      TraceLine("Got %lu bytes of data", static_cast<unsigned long>(got));
      CheckPostSpeed(got);
      return true;
    }
    if (!failed) {
      TraceLine("Got %lu bytes of data - last read returned zero", static_cast<unsigned long>(got));
      to_read_ = 0;
      // The client has finished: that is a success when no length was announced or all of it came,
      // else the body is short.
      return total_ == kUnknownLength || total_ == read_;
    }
    const uint32_t error = platform::GetLastError();
    // A timeout answers true even when nothing came, and to_read_ keeps its value, so the caller
    // can ask again. Callers must therefore look at what is held and not take true for new bytes.
    if (error == HSE_ERROR_TIMED_OUT) {
      TraceLine("Read timed out - not fatal. Got %lu bytes of data so far", static_cast<unsigned long>(read_));
      CheckPostSpeed(0);
      return true;
    }
    TraceLine("Read failed (after reading %lu bytes): %s", static_cast<unsigned long>(read_),
              GetErrorText(error).c_str());
    // After a failure nothing counts as left, so no further read is tried.
    to_read_ = 0;
    return false;
  }
}

bool PostInput::AsyncReadNextPart(ZenItem& description) {
  TraceScope trace("GHttpRequest::AsyncReadNextPart");
  return reader_ != nullptr && reader_->NextPart(description);
}

AsyncFormReader::ValueRead PostInput::AsyncReadNextValue(ZenItem& value, int maximum, int wanted, int timeout_ms) {
  TraceScope trace("GHttpRequest::AsyncReadNextValue");
  // kFailed rather than kEnded, so that a missing reader is not taken for an empty value.
  if (reader_ == nullptr) return AsyncFormReader::ValueRead::kFailed;
  return reader_->NextValue(value, maximum, wanted, timeout_ms);
}
