/*
 * Maps libcurl's many result codes onto fewer Windows numbers with one switch; the thread's last
 * error is not touched but left to the caller.
 */
#include "platform/internet/internet_errors.h"

#include <curl/curl.h>

#include "platform/base/last_error.h"

namespace platform {

uint32_t InternetErrorFromCurl(int curl_code) {
  switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kErrorInternetBadUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return kErrorInternetNameNotResolved;
    case CURLE_COULDNT_CONNECT:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
      return kErrorInternetCannotConnect;
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
      return kErrorFtpPassiveUnavailable;
    case CURLE_OPERATION_TIMEDOUT:
      return kErrorInternetTimeout;
    case CURLE_WEIRD_SERVER_REPLY:
    // On a reused connection HttpConnection::Send reports this one as 12032 instead, without
    // asking here.
    case CURLE_GOT_NOTHING:
      return kErrorInternetInvalidServerResponse;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return kErrorInternetConnectionAborted;
    case CURLE_ABORTED_BY_CALLBACK:
      return kErrorInternetOperationCancelled;
    case CURLE_OUT_OF_MEMORY:
      return kErrorNotEnoughMemory;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED:
      // HttpConnection turns this 12157 into 12175 and sorts certificate failures by cause
      // beforehand.
      return kErrorInternetSecureFailure;
    default:
      // CURLE_TOO_MANY_REDIRECTS, for example, ends here, so an HTTP request's eleventh redirect
      // reads as 12004.
      return kErrorInternetInternalError;
  }
}

}  // namespace platform
