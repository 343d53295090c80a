/*
 * Sets a request up for the extension and closes it afterwards. Prepare copies what the extension
 * may read into members, reads the start of the body and points the block at both. Finish first
 * waits for running completions, then settles the outcome under the lock and sends or logs it
 * outside. Both must run on the thread that constructed the context, since that thread counts as
 * the owner.
 */
#include "engine/httpd/module/request_context.h"

#include <chrono>

#include "engine/httpd/mapping/script_path.h"
#include "engine/httpd/module/block_callbacks.h"
#include "engine/httpd/module/httpd_api.h"
#include "engine/httpd/module/module_log.h"
#include "engine/httpd/module/served_locations.h"
#include "platform/base/last_error.h"

namespace {

constexpr DWORD kUnknownLength = 0xFFFFFFFF;

}  // namespace

RequestContext::RequestContext(request_rec* r, ServedChild& child) : r_(r), child_(child), owner_(pthread_self()) {}

bool RequestContext::OnOwnerThread() const { return pthread_equal(pthread_self(), owner_) != 0; }

BOOL RequestContext::Fail(DWORD error) {
  platform::SetLastError(error);
  return 0;
}

int RequestContext::Prepare() {
  conn_rec* c = r_->connection;
  input_ = apr_brigade_create(r_->pool, c->bucket_alloc);
  output_ = apr_brigade_create(r_->pool, c->bucket_alloc);
  if (apr_socket_t* socket = ap_get_conn_socket(c)) {
    apr_os_sock_t fd;
    // Without a socket the descriptor stays -1.
    if (apr_os_sock_get(&fd, socket) == APR_SUCCESS) socket_fd_ = fd;
  }

  method_ = r_->method;
  query_ = r_->args ? r_->args : "";
  ScriptPath path = SplitScriptPath(r_->uri ? r_->uri : "", ServedLocations());
  script_name_ = std::move(path.script_name);
  path_info_ = std::move(path.path_info);
  const char* type = apr_table_get(r_->headers_in, "Content-Type");
  content_type_ = type ? type : "";

  // This must come before ap_should_client_block, which relies on the body length and framing
  // found here.
  const int refused = ap_setup_client_block(r_, REQUEST_CHUNKED_DECHUNK);
  if (refused != OK) return refused;
  DWORD total = 0;
  if (ap_should_client_block(r_)) {
    // A length that does not fit is reported as unknown: 4294967294 bytes are passed on as they
    // are, while 4294967295 or more, or a chunked body, give 0xFFFFFFFF.
    total = (r_->read_chunked || r_->remaining >= static_cast<apr_off_t>(kUnknownLength))
                ? kUnknownLength
                : static_cast<DWORD>(r_->remaining);
    ReadAhead();
  } else {
    // Lets ReadClient answer with 0 bytes at once instead of asking the input filters.
    body_ended_ = true;
  }

  ecb_.cbSize = sizeof(EXTENSION_CONTROL_BLOCK);
  ecb_.dwVersion = kHostVersion;
  ecb_.ConnID = this;
  // The block borrows the buffers of these members, so the strings and read_ahead_ must not change
  // from here on; that is why the reading ahead comes first.
  ecb_.lpszMethod = method_.data();
  ecb_.lpszQueryString = query_.data();
  ecb_.lpszPathInfo = path_info_.data();
  ecb_.lpszPathTranslated = path_translated_.data();
  ecb_.cbTotalBytes = total;
  ecb_.cbAvailable = static_cast<DWORD>(read_ahead_.size());
  ecb_.lpbData = read_ahead_.data();
  ecb_.lpszContentType = content_type_.data();
  AttachBlockCallbacks(ecb_);
  return OK;
}

int RequestContext::Finish(bool& abandoned) {
  std::string rest;
  bool headers_sent;
  std::string framing_problem;  // "" while the extension's framing holds
  std::vector<std::pair<std::string, std::string>> trailers;
  {
    // The wait gives up the lock while it sleeps, so completions can still write and count
    // themselves down.
    std::unique_lock<std::mutex> hold(lock_);
    const bool done = completions_done_.wait_for(hold, std::chrono::seconds(kCompletionWaitSeconds),
                                                 [this] { return pending_completions_ == 0; });
    // Set under the same lock as the count: later writes are refused, and a completion that ends
    // afterwards sees abandoned_ and knows that it must free the context.
    finished_ = true;
    abandoned_ = abandoned = !done;
    if (abandoned) {
      // The last completion frees the context once the lock is released:
      // only httpd's request, the owner's own, is touched after it.
      request_rec* r = r_;
      hold.unlock();
      ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r,
                    "Strovane: an asynchronous write of %s was still completing after %d s; the response is cut off",
                    r->uri, kCompletionWaitSeconds);
      CutResponse(r);
      return OK;
    }
    // Taken out under the lock but sent after it, as sending can block on a slow client.
    rest.swap(outbox_);
    headers_sent = headers_sent_;
    if (framing_broken_) {
      // Broken framing has the decoder's own reason. A body that merely stopped early counts only
      // if something was written, so a head alone is no error.
      framing_problem = decoder_.problem();
    } else if (decode_ && body_written_ && decoder_.state() != ChunkDecoder::State::kEnded) {
      framing_problem = "it ended before its last chunk";
    }
    if (decoder_.state() == ChunkDecoder::State::kEnded) trailers = decoder_.trailers();
  }
  if (!headers_sent) {
    const DWORD status = ecb_.dwHttpStatusCode;
    ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r_, "Strovane answered %s with no response (status %u)", r_->uri,
                  static_cast<unsigned>(status));
    // A status of 404 is passed on for httpd to answer, while 200 or 302 without a response
    // becomes 500.
    return (status >= 400 && status <= 599) ? static_cast<int>(status) : HTTP_INTERNAL_SERVER_ERROR;
  }
  if (client_gone_) return OK;
  // The payload decoded before the framing broke still goes out, and only then is the response
  // cut.
  SendToClient(rest);
  if (!framing_problem.empty()) {
    ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r_, "Strovane's chunked body of %s is malformed (%s); it is cut off",
                  r_->uri, framing_problem.c_str());
    CutResponse(r_);
    // The response has already begun, so an error status could no longer replace it.
    return OK;
  }
  // httpd 2.4 sends these over HTTP/2; its HTTP/1.1 chunk framing has no
  // trailers and drops them.
  for (const auto& [name, value] : trailers) apr_table_add(r_->trailers_out, name.c_str(), value.c_str());
  return OK;
}
