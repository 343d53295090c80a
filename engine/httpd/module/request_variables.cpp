// The server variables a request answers. Header values pass as received;
// the script name ("URL") is the engine's text, like the path info.
#include <string>

#include "engine/core/ecb/server_variable_answer.h"
#include "engine/httpd/mapping/header_variable_name.h"
#include "engine/httpd/module/httpd_api.h"
#include "engine/httpd/module/request_context.h"

namespace {

// A std::string must not be built from a null pointer, which httpd hands out for values it does
// not have, such as the user of an unauthenticated request.
std::string OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

BOOL RequestContext::GetServerVariable(const char* name, LPVOID buffer, LPDWORD size) {
  if (!OnOwnerThread() || name == nullptr) return Fail(HSE_ERROR_INVALID_PARAMETER);
  const std::optional<std::string> value = Variable(name);
  // An unknown name fails with its own code, whereas a known variable without a value is answered
  // successfully with "".
  if (!value) return Fail(HSE_ERROR_INVALID_INDEX);
  return AnswerServerVariable(*value, buffer, size);
}

// Names are compared exactly, with case. Whatever is not listed and does not begin with "HTTP_" is
// unknown.
std::optional<std::string> RequestContext::Variable(std::string_view name) const {
  if (name == "URL") return script_name_;
  if (name == "REMOTE_ADDR") return OrEmpty(r_->useragent_ip);
  if (name == "REMOTE_HOST") return OrEmpty(ap_get_useragent_host(r_, REMOTE_NAME, nullptr));
  if (name == "SERVER_PROTOCOL") return OrEmpty(r_->protocol);
  if (name == "SERVER_NAME") return OrEmpty(ap_get_server_name(r_));
  if (name == "SERVER_PORT") return std::to_string(ap_get_server_port(r_));
  if (name == "HTTPS") return std::string(ap_ssl_conn_is_ssl(r_->connection) ? "on" : "off");
  if (name == "ALL_RAW") return AllRawHeaders();
  if (name == "CONTENT_TYPE") return content_type_;
  if (name == "CONTENT_LENGTH") {
    // A request without the header, for instance one with a chunked body, answers "0".
    const char* length = apr_table_get(r_->headers_in, "Content-Length");
    return std::string(length ? length : "0");
  }
  if (name == "QUERY_STRING") return query_;
  if (name == "REQUEST_METHOD") return method_;
  if (name == "REMOTE_USER") return OrEmpty(r_->user);
  if (name.substr(0, 5) == "HTTP_") {
    const apr_array_header_t* fields = apr_table_elts(r_->headers_in);
    const auto* entries = reinterpret_cast<const apr_table_entry_t*>(fields->elts);
    for (int i = 0; i < fields->nelts; ++i) {
      // The received names are converted to variable form, not the asked name back to a header,
      // and the first match answers. A header the client did not send falls through to nullopt.
      if (entries[i].key != nullptr && HeaderVariableName(entries[i].key) == name) return OrEmpty(entries[i].val);
    }
  }
  return std::nullopt;
}

// "Name: value" CR LF for every request header, in the order received
// (repeated fields as httpd joined them).
const std::string& RequestContext::AllRawHeaders() const {
  // Built on the first call and kept, so the returned reference stays good for later calls; header
  // changes made after that do not show in it.
  if (all_raw_) return *all_raw_;
  std::string& raw = all_raw_.emplace();
  const apr_array_header_t* fields = apr_table_elts(r_->headers_in);
  const auto* entries = reinterpret_cast<const apr_table_entry_t*>(fields->elts);
  for (int i = 0; i < fields->nelts; ++i) {
    if (entries[i].key == nullptr) continue;
    raw.append(entries[i].key).append(": ").append(OrEmpty(entries[i].val)).append("\r\n");
  }
  return raw;
}
