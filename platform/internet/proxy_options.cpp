#include "platform/internet/proxy_options.h"

namespace platform {

namespace {
constexpr long kDefaultProxyPort = 80;
}  // namespace

void UseProxy(CURL* easy, const std::string& proxy) {
  // An empty text is "no proxy" and keeps libcurl from the environment's.
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  // An empty list: no host bypasses the proxy, whatever no_proxy says.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_PROXYPORT, kDefaultProxyPort);
}

}  // namespace platform
