/*
 * Pairs each successful curl_global_init with one curl_global_cleanup, so that libcurl's count of
 * starts stays balanced even when a start fails.
 */
#include "platform/internet/internet_library.h"

#include <curl/curl.h>

#include "platform/internet/internet_errors.h"
#include "platform/base/last_error.h"

namespace platform {

InternetLibrary::InternetLibrary() {
  const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  started_ = result == CURLE_OK;
  if (!started_) SetLastError(InternetErrorFromCurl(result));
}

InternetLibrary::~InternetLibrary() {
  if (started_) curl_global_cleanup();
}

}  // namespace platform
