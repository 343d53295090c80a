// The numbers of Windows' internet client errors (12001-12175) for libcurl's
// failures, so that the FTP and HTTP senders' messages read as operators know
// them ("The operation timed out (12002)"). The texts are in
// platform/text/win32_texts.h.
#pragma once

#include <cstdint>

namespace platform {

enum InternetError : uint32_t {
  kErrorInternetTimeout = 12002,
  // The server refused: its reply (GetLastInternetResponse) tells why.
  kErrorInternetExtendedError = 12003,
  kErrorInternetInternalError = 12004,
  kErrorInternetBadUrl = 12005,
  kErrorInternetNameNotResolved = 12007,
  kErrorInternetOperationCancelled = 12017,
  // A call out of order: writing without an open file, renaming while one is open.
  kErrorInternetIncorrectHandleState = 12019,
  kErrorInternetCannotConnect = 12029,
  kErrorInternetConnectionAborted = 12030,
  kErrorInternetConnectionReset = 12031,
  // A request over a kept connection found it closed before any answer came:
  // it may be sent again, over a new connection.
  kErrorHttpResendRequest = 12032,
  kErrorFtpPassiveUnavailable = 12112,
  // A proxy asked for credentials without naming a scheme.
  kErrorHttpHeaderNotFound = 12150,
  kErrorInternetInvalidServerResponse = 12152,
  kErrorInternetSecureFailure = 12157,
  // The HTTP sender's TLS failures (WinHTTP's number): an invalid certificate.
  kErrorHttpSecureFailure = 12175,
};

// The internet error that stands for a libcurl result code (a CURLcode other
// than CURLE_OK); ERROR_INTERNET_INTERNAL_ERROR for one without a closer match.
uint32_t InternetErrorFromCurl(int curl_code);

}  // namespace platform
