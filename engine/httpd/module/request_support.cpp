// The server-support requests: the response head into httpd's request,
// redirects, the connection's state, the completion routine, unhealthy
// reports and the flush flag.
#include <charconv>
#include <cstring>
#include <optional>

#include "engine/httpd/mapping/http_tokens.h"
#include "engine/httpd/mapping/peer_state.h"
#include "engine/httpd/mapping/response_head.h"
#include "engine/httpd/module/httpd_api.h"
#include "engine/httpd/module/module_log.h"
#include "engine/httpd/module/request_context.h"

namespace {

// A null text gives an empty view, and a length of 0 means the text ends in NUL and is measured
// here. The view only points into the caller's text, which must stay valid while it is used.
std::string_view Counted(const char* text, DWORD length) {
  if (text == nullptr) return {};
  return length > 0 ? std::string_view(text, length) : std::string_view(text);
}

// The head's Content-Length (digits alone, checked by the parser), or none
// when it has none or it does not fit.
std::optional<uint64_t> AnnouncedLength(const ResponseHead& head) {
  for (const auto& [name, value] : head.fields) {
    // The first field of this name decides, whatever the case it is written in; a later one is not
    // looked at.
    if (!http_tokens::EqualNoCase(name, "Content-Length")) continue;
    uint64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // The number must use up the whole value. 18446744073709551616, one more than uint64_t holds,
    // is reported as out of range and gives none.
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return length;
  }
  return std::nullopt;
}

}  // namespace

// Split in two by the owner-thread check: the requests of the first switch are answered on
// whichever thread asks, while those of the second read or change httpd's request record and are
// refused elsewhere. A new request that touches r_ belongs in the second switch.
BOOL RequestContext::ServerSupport(DWORD request, LPVOID buffer, LPDWORD, LPDWORD data_type) {
  switch (request) {
    case HSE_REQ_IO_COMPLETION: {
      if (buffer == nullptr) return Fail(HSE_ERROR_INVALID_PARAMETER);
      // Routine and context change together under the lock, so a reader holding it cannot pair a
      // new routine with an old context.
      std::lock_guard<std::mutex> hold(lock_);
      completion_ = reinterpret_cast<PFN_HSE_IO_COMPLETION>(buffer);
      completion_context_ = data_type;
      return 1;
    }
    case HSE_REQ_IS_CONNECTED:
      if (buffer == nullptr) return Fail(HSE_ERROR_INVALID_PARAMETER);
      *static_cast<BOOL*>(buffer) = IsConnected() ? 1 : 0;
      return 1;
    case HSE_REQ_REPORT_UNHEALTHY:
      child_.ReportUnhealthy(static_cast<const char*>(buffer));
      return 1;
    case HSE_REQ_SET_FLUSH_FLAG:
      return 1;  // every write is flushed anyway, a body of announced length once it is whole
    default:
      break;
  }
  if (!OnOwnerThread()) return Fail(HSE_ERROR_INVALID_PARAMETER);
  switch (request) {
    case HSE_REQ_SEND_URL_REDIRECT_RESP:
      return Redirect(static_cast<const char*>(buffer));
    case HSE_REQ_SEND_RESPONSE_HEADER:
      // Here the header text arrives through the data_type pointer. Both texts end in NUL, hence
      // the lengths of 0, and the true leaves closing the connection to the head itself.
      return SendHead(Counted(static_cast<const char*>(buffer), 0),
                      Counted(reinterpret_cast<const char*>(data_type), 0), true);
    case HSE_REQ_SEND_RESPONSE_HEADER_EX: {
      if (buffer == nullptr) return Fail(HSE_ERROR_INVALID_PARAMETER);
      const auto* info = static_cast<const HSE_SEND_HEADER_EX_INFO*>(buffer);
      return SendHead(Counted(info->pszStatus, info->cchStatus), Counted(info->pszHeader, info->cchHeader),
                      info->fKeepConn != 0);
    }
    case HSE_REQ_IS_KEEP_CONN:
      if (buffer == nullptr) return Fail(HSE_ERROR_INVALID_PARAMETER);
      *static_cast<BOOL*>(buffer) = KeepsConnection() ? 1 : 0;
      return 1;
    default:
      return Fail(HSE_ERROR_INVALID_PARAMETER);
  }
}

BOOL RequestContext::SendHead(std::string_view status, std::string_view header_text, bool keep_connection) {
  ResponseHead head;
  // Parsing comes before any state changes: a refused head leaves headers_sent_ as it was, so a
  // correct one can still follow.
  if (!ParseResponseHead(status, header_text, head)) {
    ap_log_rerror(APLOG_MARK, APLOG_WARNING, 0, r_, "Strovane sent a malformed response head for %s; refused",
                  r_->uri);
    return Fail(HSE_ERROR_INVALID_PARAMETER);
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Tested and set under one lock, here and in Redirect, so that only the first head or redirect
    // of a request gets through.
    if (headers_sent_) return Fail(HSE_ERROR_INVALID_PARAMETER);
    headers_sent_ = true;
    decode_ = head.chunked;
    // A chunked body has no length to announce; announced_length_ then keeps its earlier value.
    if (!head.chunked) announced_length_ = AnnouncedLength(head);
  }
  r_->status = head.status;
  // The parsed head is a local that ends with this call, so its texts are copied into the
  // request's pool.
  r_->status_line = apr_pstrdup(r_->pool, head.status_line.c_str());
  if (!head.content_type.empty()) ap_set_content_type(r_, apr_pstrdup(r_->pool, head.content_type.c_str()));
  // Adding, unlike setting, keeps repeated fields: two Set-Cookie fields stay two.
  for (const auto& [name, value] : head.fields) apr_table_add(r_->headers_out, name.c_str(), value.c_str());
  if (head.close_connection || !keep_connection) r_->connection->keepalive = AP_CONN_CLOSE;
  return 1;
}

BOOL RequestContext::Redirect(const char* url) {
  // A CR or LF in the address would end the Location line and begin another header, so such an
  // address is refused before the state changes.
  if (url == nullptr || *url == '\0' || std::strpbrk(url, "\r\n") != nullptr) {
    return Fail(HSE_ERROR_INVALID_PARAMETER);
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (headers_sent_) return Fail(HSE_ERROR_INVALID_PARAMETER);
    headers_sent_ = true;
  }
  r_->status = HTTP_MOVED_TEMPORARILY;
  apr_table_set(r_->headers_out, "Location", url);
  return 1;
}

bool RequestContext::KeepsConnection() const {
  const conn_rec* c = r_->connection;
  if (c->keepalive == AP_CONN_CLOSE || c->aborted || !r_->server->keep_alive) return false;
  // With a maximum of 100, a count of 98 gives 99 and the connection stays, while 99 gives 100 and
  // it does not. A maximum of 0 sets no limit.
  if (r_->server->keep_alive_max > 0 && c->keepalives + 1 >= r_->server->keep_alive_max) return false;
  const char* connection = apr_table_get(r_->headers_in, "Connection");
  // From HTTP/1.1 on a connection persists unless the client says "close"; before that it must ask
  // with "keep-alive".
  if (r_->proto_num >= HTTP_VERSION(1, 1)) return !(connection && ap_find_token(r_->pool, connection, "close"));
  return connection && ap_find_token(r_->pool, connection, "keep-alive");
}

bool RequestContext::IsConnected() const {
  if (client_gone_) return false;
  // The connection record is read on the owner thread alone; other threads rely on client_gone_
  // and the socket.
  if (OnOwnerThread() && r_->connection->aborted) return false;
  return !PeerClosed(socket_fd_);
}
