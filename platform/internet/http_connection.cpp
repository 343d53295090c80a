/*
 * Sends POST requests one after another over a single reusable libcurl easy handle and turns each
 * result into a response or a last error. The constructor sets the options that hold for the
 * handle's life, among them the callbacks; Send adds those of one request, points Transfer at the
 * request and the response, and runs curl_easy_perform. During that call libcurl pulls the body
 * from the file through OnRequestBody, steps back through OnRewind, and delivers header lines to
 * OnHead and content to OnBody. The callbacks leave their reasons for stopping as flags in
 * Transfer, which Send reads before it looks at libcurl's result.
 */
#include "platform/internet/http_connection.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/internet/curl_string_list.h"
#include "platform/internet/http_response_head.h"
#include "platform/internet/http_session_shared.h"
#include "platform/internet/internet_errors.h"
#include "platform/internet/proxy_options.h"
#include "platform/base/last_error.h"

namespace platform {
namespace {

constexpr long kConnectLimitMs = 60000;
constexpr long kIdleLimitSeconds = 900;
constexpr long kRedirectLimit = 10;
constexpr long kProxyAuthRequired = 407;
// The most of a response body that is kept: what the service's text type holds.
constexpr size_t kBodyLimit = 0x7FFFFFFF;

// WinHTTP's numbers for a certificate that fails its checks.
constexpr uint32_t kErrorCertificateDateInvalid = 12037;
constexpr uint32_t kErrorCertificateNameInvalid = 12038;
constexpr uint32_t kErrorCertificateAuthorityInvalid = 12045;
// OpenSSL's verification results for a certificate out of its dates.
constexpr long kX509CertificateNotYetValid = 9;
constexpr long kX509CertificateExpired = 10;

// `target` with the bytes a request line cannot carry percent-encoded.
std::string RequestTarget(const std::string& target) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char ch : target) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    // "%" is not in the set, so a target that is already encoded is not encoded twice: "a%20b"
    // stays as it is.
    if (byte <= 0x20 || byte >= 0x7F || std::strchr("\"#<>\\^`{|}", ch) != nullptr) {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    } else {
      encoded += ch;
    }
  }
  // Without a leading slash the target would run into the port of base_url: ":80" and "in/" must
  // give ":80/in/". An empty target becomes "/".
  return encoded.empty() || encoded[0] != '/' ? "/" + encoded : encoded;
}

long CurlScheme(ProxyScheme scheme) {
  switch (scheme) {
    case kProxySchemeNegotiate:
      return static_cast<long>(CURLAUTH_NEGOTIATE);
    case kProxySchemeNtlm:
      return static_cast<long>(CURLAUTH_NTLM);
    case kProxySchemeDigest:
      return static_cast<long>(CURLAUTH_DIGEST);
    // kProxySchemeNone ends here too, but no credentials go out for it, because Send then clears
    // the user name and password.
    default:
      return static_cast<long>(CURLAUTH_BASIC);
  }
}

// The connection was lost: closed or reset by the server, or nothing came.
bool IsConnectionLoss(CURLcode code) {
  return code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING;
}

}  // namespace

// The state that libcurl's callbacks reach through a raw pointer, so it must keep its address
// while the handle lives; HttpConnection holds it on the heap. request and body borrow Send's
// arguments and are null between calls.
struct HttpConnection::Transfer {
  CURL* easy = nullptr;
  std::string base_url;  // "https://host:port"

  // One request at a time: its body file and how far it was read, the head
  // and body of its answer.
  const HttpRequest* request = nullptr;
  int64_t offset = 0;
  int read_errno = 0;
  bool file_ended_early = false;
  bool body_too_large = false;
  HttpResponseHead head;
  std::string* body = nullptr;

  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
  }

  static size_t OnHead(char* data, size_t size, size_t count, void* self) {
    Transfer& t = *static_cast<Transfer*>(self);
    // Take returns true for a status line. Clearing here drops the body of a redirect or a
    // challenge, so that only the last response's body is left.
    if (t.head.Take(data, size * count)) t.body->clear();
    return size * count;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    Transfer& t = *static_cast<Transfer*>(self);
    // The body never grows past kBodyLimit, so this subtraction cannot wrap below zero.
    if (size * count > kBodyLimit - t.body->size()) {
      t.body_too_large = true;
      return 0;  // libcurl ends the transfer
    }
    t.body->append(data, size * count);
    return size * count;
  }

  static size_t OnRequestBody(char* buffer, size_t size, size_t count, void* self) {
    Transfer& t = *static_cast<Transfer*>(self);
    // With a body_size of 100 and a buffer of 64, full reads return 64, then 36, then 0, which
    // tells libcurl that the body is complete.
    const int64_t left = t.request->body_size - t.offset;
    if (left <= 0) return 0;
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(size * count)));
    ssize_t got;
    do {
      got = pread(t.request->body_fd, buffer, wanted, t.offset);
    } while (got < 0 && errno == EINTR);
    if (got < 0) t.read_errno = errno;
    // wanted is above zero here, so a read of 0 means that the file is shorter than body_size. The
    // transfer has to be aborted, since the length announced to the server can no longer be met.
    if (got == 0) t.file_ended_early = true;
    if (got <= 0) return CURL_READFUNC_ABORT;
    t.offset += got;
    return static_cast<size_t>(got);
  }

  // libcurl sends the body again after a redirect or a challenge.
  static int OnRewind(void* self, curl_off_t position, int origin) {
    Transfer& t = *static_cast<Transfer*>(self);
    if (origin != SEEK_SET || position < 0 || position > t.request->body_size) return CURL_SEEKFUNC_CANTSEEK;
    t.offset = position;
    return CURL_SEEKFUNC_OK;
  }

  // Certificate failures are told apart by OpenSSL's verification result; other TLS failures
  // change from 12157 to WinHTTP's 12175, and the rest keep the shared mapping.
  uint32_t ErrorOf(CURLcode code) const {
    if (code == CURLE_PEER_FAILED_VERIFICATION) {
      long verified = 0;
      curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verified);
      // The chain checked out, so the name did not (libcurl checks that itself).
      if (verified == 0) return kErrorCertificateNameInvalid;
      if (verified == kX509CertificateNotYetValid || verified == kX509CertificateExpired) {
        return kErrorCertificateDateInvalid;
      }
      return kErrorCertificateAuthorityInvalid;
    }
    const uint32_t error = InternetErrorFromCurl(code);
    return error == kErrorInternetSecureFailure ? kErrorHttpSecureFailure : error;
  }
};

HttpConnection::HttpConnection(std::shared_ptr<HttpSession> session, bool secure, const std::string& host, int port)
    : session_(std::move(session)), transfer_(std::make_unique<Transfer>()) {
  Transfer& t = *transfer_;
  // An unusable session leaves easy null, so ok() is false and Send answers kNotCreated.
  if (!session_->ok()) return;
  t.easy = curl_easy_init();
  if (t.easy == nullptr) {
    SetLastError(kErrorNotEnoughMemory);
    return;
  }
  t.base_url = std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port);
  CURL* easy = t.easy;
  const HttpSessionOptions& options = session_->options();
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SHARE, session_->shared_->share);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kRedirectLimit);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, options.agent.c_str());
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // cookies in memory, shared by the session
  UseProxy(easy, options.proxy);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectLimitMs);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kIdleLimitSeconds);
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHead);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::OnRequestBody);
  curl_easy_setopt(easy, CURLOPT_READDATA, &t);
  curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Transfer::OnRewind);
  curl_easy_setopt(easy, CURLOPT_SEEKDATA, &t);
}

// Members go in reverse order of declaration: transfer_ with its easy handle before session_, so
// the share handle is not released while this handle still uses it.
HttpConnection::~HttpConnection() = default;

bool HttpConnection::ok() const { return transfer_->easy != nullptr; }

bool HttpConnection::AcceptInvalidCertificates(bool accept) {
  CURL* easy = transfer_->easy;
  if (curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, accept ? 0L : 1L) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, accept ? 0L : 2L) != CURLE_OK) {
    SetLastError(kErrorInternetInternalError);
    return false;
  }
  return true;
}

HttpOutcome HttpConnection::Send(const HttpRequest& request, HttpResponse& response) {
  Transfer& t = *transfer_;
  if (t.easy == nullptr) {
    SetLastError(kErrorInternetIncorrectHandleState);
    return HttpOutcome::kNotCreated;
  }
  CurlStringList headers;
  for (const std::string& line : request.headers) {
    if (!headers.Add(line)) {
      SetLastError(kErrorNotEnoughMemory);
      return HttpOutcome::kNotCreated;
    }
  }
  if (!headers.Add("Expect:")) {
    SetLastError(kErrorNotEnoughMemory);
    return HttpOutcome::kNotCreated;
  }
  const std::string url = t.base_url + RequestTarget(request.target);
  if (curl_easy_setopt(t.easy, CURLOPT_URL, url.c_str()) != CURLE_OK) {
    SetLastError(kErrorNotEnoughMemory);
    return HttpOutcome::kNotCreated;
  }
  // libcurl keeps the pointer and makes no copy: headers must live through curl_easy_perform, and
  // the list is detached right after it, before Send returns and frees it.
  curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(t.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body_size));
  const HttpSessionOptions& options = session_->options();
  const bool credentials = request.proxy_scheme != kProxySchemeNone;
  curl_easy_setopt(t.easy, CURLOPT_PROXYAUTH, CurlScheme(request.proxy_scheme));
  // The handle keeps its options between requests, so null is needed to clear the credentials of
  // an earlier one.
  curl_easy_setopt(t.easy, CURLOPT_PROXYUSERNAME, credentials ? options.proxy_user.c_str() : nullptr);
  curl_easy_setopt(t.easy, CURLOPT_PROXYPASSWORD, credentials ? options.proxy_password.c_str() : nullptr);

  response = HttpResponse();
  t.request = &request;
  t.offset = 0;
  t.read_errno = 0;
  t.file_ended_early = false;
  t.body_too_large = false;
  t.head = HttpResponseHead();
  t.body = &response.body;
  const CURLcode result = curl_easy_perform(t.easy);
  curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  t.request = nullptr;
  t.body = nullptr;

  long status = 0;
  long tunnel_status = 0;
  long new_connections = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(t.easy, CURLINFO_HTTP_CONNECTCODE, &tunnel_status);
  curl_easy_getinfo(t.easy, CURLINFO_NUM_CONNECTS, &new_connections);
  // A proxy that refuses the tunnel to an https server answers as one that
  // refuses a request: 407, with its challenges.
  const bool tunnel_refused = result != CURLE_OK && status == 0 && tunnel_status == kProxyAuthRequired;
  if (result == CURLE_OK || tunnel_refused) {
    // For a refused tunnel status is 0 and the 407 comes from the CONNECT answer, whose header
    // lines went through OnHead as well, so t.head holds its challenges.
    response.status = static_cast<int>(result == CURLE_OK ? status : tunnel_status);
    response.status_text = t.head.status_text();
    response.content_type = t.head.content_type();
    response.proxy_challenged = !t.head.proxy_challenges().empty();
    response.proxy_schemes = OfferedProxySchemes(t.head.proxy_challenges());
    return HttpOutcome::kAnswered;
  }
  response.body.clear();
  // The callbacks' own reasons are tested first, because libcurl's result only says that a
  // callback stopped it: an unreadable file would otherwise read as 12017 (cancelled) instead of
  // its errno's error.
  if (t.file_ended_early) {
    SetLastError(kErrorHandleEof);
  } else if (t.read_errno != 0) {
    SetLastErrorFromErrno(t.read_errno);
  } else if (t.body_too_large) {
    SetLastError(kErrorNotEnoughMemory);
  } else if (status == 0 && new_connections == 0 && IsConnectionLoss(result)) {
    // CURLE_GOT_NOTHING without a status gives 12032 here when the connection was reused, but
    // 12152 through ErrorOf when new_connections is 1.
    SetLastError(kErrorHttpResendRequest);
  } else {
    SetLastError(t.ErrorOf(result));
  }
  // A fault of the file counts as a failed send even when a status has come, as it can when the
  // body is sent again after a redirect.
  return status != 0 && t.read_errno == 0 && !t.file_ended_early ? HttpOutcome::kReadFailed
                                                                  : HttpOutcome::kSendFailed;
}

}  // namespace platform
