// The response body: the extension's writes, decoded when it frames them in
// chunks, sent by the owner with a flush each (a body of announced length in
// larger pieces), and the completions of its asynchronous writes.
#include <algorithm>
#include <utility>

#include "engine/httpd/module/httpd_api.h"
#include "engine/httpd/module/request_context.h"

BOOL RequestContext::WriteClient(LPVOID buffer, LPDWORD bytes, DWORD flags) {
  if (bytes == nullptr || (buffer == nullptr && *bytes > 0)) return Fail(HSE_ERROR_INVALID_PARAMETER);
  const bool async = (flags & HSE_IO_ASYNC) != 0;
  const std::string_view data(static_cast<const char*>(buffer), *bytes);
  std::string out;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (finished_) return Fail(HSE_ERROR_CONNECTION_INVALID);
    if (client_gone_) return Fail(HSE_ERROR_CONNECTION_RESET);
    if (async && completion_ == nullptr) return Fail(HSE_ERROR_INVALID_PARAMETER);
    headers_sent_ = true;  // a body without a head goes out as "200 OK"
    if (!Absorb(data)) return Fail(HSE_ERROR_INVALID_PARAMETER);
    if (!OnOwnerThread()) {
      if (async) ++pending_completions_;
    } else if (async || !HoldsBody()) {
      out.swap(outbox_);
    }
  }
  if (OnOwnerThread()) {
    const DWORD error = SendToClient(out);
    if (error != 0) return Fail(error);
    if (async) {
      std::lock_guard<std::mutex> hold(lock_);
      ++pending_completions_;
    }
  }
  if (async) PostCompletion(*bytes);
  return 1;
}

bool RequestContext::Absorb(std::string_view data) {
  if (framing_broken_) return false;
  body_written_ = body_written_ || !data.empty();
  if (!decode_) {
    ReserveHeld(data.size());
    outbox_.append(data);
    payload_bytes_ += data.size();
    return true;
  }
  if (decoder_.Feed(data, [this](std::string_view payload) { outbox_.append(payload); }) !=
      ChunkDecoder::State::kMalformed) {
    return true;
  }
  framing_broken_ = true;  // logged by the owner at the end
  return false;
}

bool RequestContext::HoldsBody() const {
  return announced_length_ && payload_bytes_ < *announced_length_ && outbox_.size() < kHeldBytes;
}

// Grown piece by piece, the outbox copied what it held at every doubling.
void RequestContext::ReserveHeld(size_t adding) {
  if (!announced_length_ || outbox_.size() + adding <= outbox_.capacity()) return;
  const uint64_t left = *announced_length_ > payload_bytes_ ? *announced_length_ - payload_bytes_ : 0;
  outbox_.reserve(outbox_.size() + std::max<size_t>(adding, static_cast<size_t>(std::min<uint64_t>(left, kHeldBytes))));
}

DWORD RequestContext::SendHeld() {
  std::string held;
  {
    std::lock_guard<std::mutex> hold(lock_);
    held.swap(outbox_);
  }
  return SendToClient(held);
}

DWORD RequestContext::SendToClient(const std::string& bytes) {
  if (bytes.empty()) return 0;
  conn_rec* c = r_->connection;
  APR_BRIGADE_INSERT_TAIL(output_, apr_bucket_transient_create(bytes.data(), bytes.size(), c->bucket_alloc));
  APR_BRIGADE_INSERT_TAIL(output_, apr_bucket_flush_create(c->bucket_alloc));
  const apr_status_t status = ap_pass_brigade(r_->output_filters, output_);
  apr_brigade_cleanup(output_);
  if (status == APR_SUCCESS && !c->aborted) return 0;
  client_gone_ = true;
  return APR_STATUS_IS_TIMEUP(status) ? HSE_ERROR_TIMED_OUT : HSE_ERROR_CONNECTION_RESET;
}

void CutResponse(request_rec* r) {
  conn_rec* c = r->connection;
  // What a proxy does with a backend that broke off: httpd then writes no
  // final chunk and closes the connection.
  apr_bucket_brigade* brigade = apr_brigade_create(r->pool, c->bucket_alloc);
  APR_BRIGADE_INSERT_TAIL(brigade, ap_bucket_error_create(HTTP_BAD_GATEWAY, nullptr, r->pool, c->bucket_alloc));
  APR_BRIGADE_INSERT_TAIL(brigade, apr_bucket_flush_create(c->bucket_alloc));
  ap_pass_brigade(r->output_filters, brigade);
  apr_brigade_cleanup(brigade);
  c->keepalive = AP_CONN_CLOSE;
}

void RequestContext::PostCompletion(DWORD bytes) {
  child_.completions().Post([this, bytes] { RunCompletion(bytes); });
}

void RequestContext::RunCompletion(DWORD bytes) {
  PFN_HSE_IO_COMPLETION routine;
  LPVOID context;
  {
    std::lock_guard<std::mutex> hold(lock_);
    routine = completion_;
    context = completion_context_;
  }
  routine(&ecb_, context, bytes, 0);
  bool free_self = false;
  {
    // Notified under the lock: once it is released, the owner may end the
    // request and free the context.
    std::lock_guard<std::mutex> hold(lock_);
    free_self = --pending_completions_ == 0 && abandoned_;
    completions_done_.notify_all();
  }
  if (free_self) delete this;
}
