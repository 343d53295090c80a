// What an HttpSession keeps for its connections (http_session.h): libcurl's
// start and the share handle. Seen only by the session and its connections.
#pragma once

#include <curl/curl.h>

#include "platform/internet/http_session.h"
#include "platform/internet/internet_library.h"

namespace platform {

struct HttpSession::Shared {
  Shared() = default;
  ~Shared() {
    if (share != nullptr) curl_share_cleanup(share);
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  InternetLibrary library;  // started first, stopped last
  CURLSH* share = nullptr;
};

}  // namespace platform
