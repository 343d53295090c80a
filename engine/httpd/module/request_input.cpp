// The request body: read ahead before the extension runs, the rest through
// ReadClient. httpd's input filters take the chunk framing off a chunked body
// and send "100 Continue" when the client waits for it.

#include "engine/httpd/module/httpd_api.h"
#include "engine/httpd/module/module_log.h"
#include "engine/httpd/module/request_context.h"

apr_status_t RequestContext::ReadBody(char* into, size_t want, apr_read_type_e mode, size_t& got) {
  got = 0;
  const apr_status_t status =
      ap_get_brigade(r_->input_filters, input_, AP_MODE_READBYTES, mode, static_cast<apr_off_t>(want));
  if (status == APR_SUCCESS) {
    apr_size_t length = want;
    apr_brigade_flatten(input_, into, &length);
    got = length;
    if (!APR_BRIGADE_EMPTY(input_) && APR_BUCKET_IS_EOS(APR_BRIGADE_LAST(input_))) body_ended_ = true;
  }
  apr_brigade_cleanup(input_);
  return status;
}

// Waits for the first piece of the body, then takes what else has arrived
// without waiting: a slow client's body is left to ReadClient, where the
// extension sees how slowly it comes.
void RequestContext::ReadAhead() {
  read_ahead_.resize(kReadAheadBytes);
  size_t have = 0;
  apr_read_type_e mode = APR_BLOCK_READ;
  while (have < read_ahead_.size() && !body_ended_) {
    size_t got = 0;
    const apr_status_t status =
        ReadBody(reinterpret_cast<char*>(read_ahead_.data()) + have, read_ahead_.size() - have, mode, got);
    have += got;
    if (status != APR_SUCCESS) {
      if (!APR_STATUS_IS_EAGAIN(status) && !APR_STATUS_IS_TIMEUP(status)) {
        input_error_ = HSE_ERROR_CONNECTION_RESET;
        client_gone_ = true;
      }
      break;
    }
    if (mode == APR_NONBLOCK_READ && got == 0) break;
    mode = APR_NONBLOCK_READ;
  }
  read_ahead_.resize(have);
}

BOOL RequestContext::ReadClient(LPVOID buffer, LPDWORD size) {
  if (!OnOwnerThread() || size == nullptr || (buffer == nullptr && *size > 0)) {
    return Fail(HSE_ERROR_INVALID_PARAMETER);
  }
  if (input_error_ != 0) {
    *size = 0;
    return Fail(input_error_);
  }
  // The client may wait for the answer's beginning before it sends more.
  if (!body_ended_) SendHeld();  // a failure shows in the read
  size_t got = 0;
  while (got == 0 && !body_ended_ && *size > 0) {
    const apr_status_t status = ReadBody(static_cast<char*>(buffer), *size, APR_BLOCK_READ, got);
    if (APR_STATUS_IS_TIMEUP(status)) {
      *size = 0;
      return Fail(HSE_ERROR_TIMED_OUT);
    }
    if (status != APR_SUCCESS) {
      ap_log_rerror(APLOG_MARK, APLOG_DEBUG, status, r_, "Strovane: reading the body of %s failed", r_->uri);
      input_error_ = HSE_ERROR_CONNECTION_RESET;
      client_gone_ = true;
      *size = 0;
      return Fail(input_error_);
    }
  }
  *size = static_cast<DWORD>(got);
  return 1;
}
