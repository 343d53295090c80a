/*
 * Posts files over one lazily made connection and turns whatever comes back into a delivery
 * result. Deliver connects if needed, builds the request, measures the open file and hands both to
 * the send loop, which repeats the request for a proxy challenge or a dropped connection. The
 * loop's outcome then decides between a logged 999 and the server's own answer. Failure details
 * travel through the platform's last error, which the log lines read as text.
 */
#include "service/delivery/http/http_delivery.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "engine/foundation/codecs/base64.h"
#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "platform/internet/internet_errors.h"
#include "platform/base/last_error.h"
#include "service/delivery/file_info_query.h"
#include "service/delivery/http/http_session.h"
#include "service/log/section_log.h"
#include "service/log/url_mask.h"
#include "service/queue/content_type.h"

namespace {

// Lies outside the 1xx to 5xx classes of HTTP, so a local failure can be told from a server's
// answer.
constexpr int kStatusFailed = 999;
constexpr int kStatusProxyAuthRequired = 407;

using platform::HttpOutcome;

// Sends `request` until it is settled (see http_delivery.h): true answers,
// with the outcome of the last try.
HttpOutcome SendUntilSettled(platform::HttpConnection& connection, platform::HttpRequest& request,
                             platform::HttpResponse& response) {
  // 0 equals no HTTP status, so the first 407 still gets its try with credentials.
  int previous_status = 0;
  bool resent = false;
  for (;;) {
    const HttpOutcome outcome = connection.Send(request, response);
    // The connection that failed is dropped, so the next try opens a new one.
    if (outcome == HttpOutcome::kSendFailed && platform::GetLastError() == platform::kErrorHttpResendRequest &&
        !resent) {
      resent = true;
      continue;
    }
    // A second 407 in a row returns as kAnswered and so reaches the caller as status 407, not as
    // 999.
    if (outcome != HttpOutcome::kAnswered || response.status != kStatusProxyAuthRequired ||
        previous_status == kStatusProxyAuthRequired) {
      return outcome;
    }
    // Without a challenge there is no scheme to choose; the last error is set here so that the
    // caller's failure line has a reason to print.
    if (!response.proxy_challenged) {
      platform::SetLastError(platform::kErrorHttpHeaderNotFound);
      return HttpOutcome::kSendFailed;
    }
    // A scheme the proxy offers that cannot be answered leaves the request
    // without credentials: the proxy's next 407 is then the answer.
    request.proxy_scheme = platform::ChooseProxyScheme(response.proxy_schemes, platform::SupportedProxySchemes());
    previous_status = response.status;
    // The request with credentials gets a resend of its own. For example: a dropped connection, a
    // 407, another dropped connection, then 200 make four sends in all, and the 200 is returned.
    resent = false;
  }
}

}  // namespace

GHttpDelivery::GHttpDelivery(const GSectionConfig& section) : section_(section) {}

GHttpDelivery::~GHttpDelivery() = default;

bool GHttpDelivery::Connect() {
  const GUrlParts& url = section_.destination;
  const bool secure = section_.DeliversTo("https");
  log_message(kLogConnection, "Connecting to http%s://%s:%d", secure ? "s" : "", LogSafe(url.host).c_str(), url.port);
  // Held locally until it proves good: after a failure connection_ stays null, and the next
  // Deliver tries to connect again.
  auto connection = std::make_unique<platform::HttpConnection>(TheHttpSession(), secure, url.host.str(), url.port);
  if (!connection->ok()) {
    log_message(kLogError, "Cannot connect to %s: %s", LogSafe(url.host).c_str(), LogSafe(GetLastErrorText()).c_str());
    return false;
  }
  connection_ = std::move(connection);
  return true;
}

GDeliveryResult GHttpDelivery::Deliver(GFileEntry& entry, platform::ExclusiveFile file) {
  if (!connection_ && !Connect()) return GDeliveryResult::Settled(kStatusFailed);
  const GStr& section = section_.name();
  const GStr shown_url = LogSafe(MaskUrlPassword(section_.url));
  const GStr shown_name = LogSafe(entry.name);

  platform::HttpRequest request;
  request.target = RequestPath(section_, entry).str();
  request.headers.push_back("Content-Type: " + SettleContentType(entry, section_.source).str());
  if (!section_.destination.user.IsEmpty()) {
    const GStr& credentials = section_.authentication;
    // A line break would end the header field, hence the one-line form of Base64.
    request.headers.push_back("Authorization: Basic " +
                              Base64EncodeLine(credentials.c_str(), credentials.GetLength()).str());
  }
  // A failure here is logged but does not stop the delivery; the request is still sent.
  if (section_.ignoreinvalidcert && !connection_->AcceptInvalidCertificates(true)) {
    log_message(kLogError, "WinHttpSetOptions: Cannot set option to ignore invalid cert: %s",
                LogSafe(GetLastErrorText()).c_str());
  }
  section_log(kLogDetail, section, "sending request to %s", shown_url.c_str());

  struct stat status;
  // Preset so that a failing fstat, which skips the send, ends in the same branch as a failed
  // send, with errno carried over as the last error.
  HttpOutcome outcome = HttpOutcome::kSendFailed;
  platform::HttpResponse response;
  if (fstat(file.fd(), &status) != 0) {
    platform::SetLastErrorFromErrno(errno);
  } else {
    request.body_fd = file.fd();
    // The size is taken from the open descriptor, so it belongs to the very file that is streamed.
    request.body_size = status.st_size;
    outcome = SendUntilSettled(*connection_, request, response);
  }
  // Closed after the loop has ended, because each repeated try sends from this same descriptor.
  file.Close();
  switch (outcome) {
    case HttpOutcome::kNotCreated:
      log_message(kLogError, "Cannot create request to %s: %s", shown_url.c_str(), LogSafe(GetLastErrorText()).c_str());
      return GDeliveryResult::Settled(kStatusFailed);
    case HttpOutcome::kSendFailed:
      section_log(kLogError, section, "sending of '%s' to %s failed.\n\t%s", shown_name.c_str(), shown_url.c_str(),
                  LogSafe(GetLastErrorText()).c_str());
      return GDeliveryResult::Settled(kStatusFailed);
    // Both go on to the line about reading the response; the broken answer is sorted out after it.
    case HttpOutcome::kReadFailed:
    case HttpOutcome::kAnswered:
      break;
  }
  section_log(kLogDetail, section, "reading http response");
  if (outcome == HttpOutcome::kReadFailed) {
    section_log(kLogError, section, "reading response of '%s' gave an error:\n\t%s", shown_name.c_str(),
                LogSafe(GetLastErrorText()).c_str());
    return GDeliveryResult::Settled(kStatusFailed);
  }
  // Error statuses such as 404 or 500 pass through here too: the server did answer, and judging
  // the status is left to the caller.
  return GDeliveryResult::Answered(response.status, GStr(response.status_text), GStr(response.content_type),
                                   GStr(response.body));
}

std::unique_ptr<GDelivery> MakeHttpDelivery(const GSectionConfig& section) {
  return std::make_unique<GHttpDelivery>(section);
}
