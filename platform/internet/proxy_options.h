// How the FTP and HTTP connections reach their proxy: only the one the
// service's "Proxy" setting names, for every host, never one from the
// environment (libcurl reads http_proxy, https_proxy, all_proxy and no_proxy
// unless told not to). A proxy named without a port listens on 80, as on
// Windows (libcurl's own default is 1080).
#pragma once

#include <curl/curl.h>

#include <string>

namespace platform {

// Sets the proxy of `easy`: `proxy` ("host", "host:port" or a URL), or none
// when it is empty.
void UseProxy(CURL* easy, const std::string& proxy);

}  // namespace platform
