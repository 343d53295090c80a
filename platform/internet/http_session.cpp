/*
 * Starts libcurl and creates the share handle through which the connections of a session pool
 * their look-ups, TLS sessions and cookies.
 */
#include "platform/internet/http_session.h"

#include <curl/curl.h>

#include "platform/internet/http_session_shared.h"
#include "platform/base/last_error.h"

namespace platform {

HttpSession::HttpSession(HttpSessionOptions options)
    : options_(std::move(options)), shared_(std::make_unique<Shared>()) {
  if (!shared_->library.ok()) return;  // the library set the last error
  shared_->share = curl_share_init();
  if (shared_->share == nullptr) {
    SetLastError(kErrorNotEnoughMemory);
    return;
  }
  for (const curl_lock_data data : {CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_COOKIE}) {
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, data);
  }
}

HttpSession::~HttpSession() = default;

// A null share covers both failures, since the constructor returns before making it when libcurl
// did not start.
bool HttpSession::ok() const { return shared_->share != nullptr; }

}  // namespace platform
