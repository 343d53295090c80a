// Delivery by HTTP and HTTPS: each file is POSTed to the section's URL, its
// path followed by the file information query (file_info_query.h), with
// "Content-Type" the file's content type and, when the section has a user
// (in the URL or in "authentication"), "Authorization: Basic" with the user
// and password on one line whatever their length. The body is streamed from
// the open file, so memory stays flat whatever its size.
//
// The section keeps its connection (platform/internet/http_connection.h)
// from its first delivery until it goes, logging "Connecting to
// http%s://%s:%d" at level 5 when it is made; all connections share the
// process's session (http_session.h), its proxy included.
//
// The send loop: a 407 from the proxy is answered once, with the proxy's
// credentials in the first scheme the proxy offers of Negotiate, NTLM, Digest
// and Basic (platform/internet/proxy_schemes.h); a second 407 in a row is the
// answer. A request that found its kept connection closed before any answer
// is sent once more. "ignoreinvalidcert" accepts a server certificate that
// fails its checks; otherwise the system's CA store decides.
//
// The answer's status, status text, content type and body go to the common
// ending (delivery_ending.h), which logs them and runs the actions. Each
// failure gives 999 after its own level-0 line (URLs with their password
// masked):
//   "Cannot connect to %s: %s"                              (host)
//   "Cannot create request to %s: %s"                       (URL)
//   "In %s: sending of '%s' to %s failed.\n\t%s"             (no answer came)
//   "In %s: reading response of '%s' gave an error:\n\t%s"   (the answer broke off)
// Level 6 has "In %s: sending request to %s" before sending and "In %s:
// reading http response" once an answer came.
#pragma once

#include <memory>

#include "platform/internet/http_connection.h"
#include "service/config/section_config.h"
#include "service/delivery/delivery.h"

class GHttpDelivery final : public GDelivery {
 public:
  // `section` must outlive the delivery.
  explicit GHttpDelivery(const GSectionConfig& section);
  ~GHttpDelivery() override;

  GDeliveryResult Deliver(GFileEntry& entry, platform::ExclusiveFile file) override;

 private:
  // Makes the section's connection: false, after its line, when it cannot be.
  bool Connect();

  const GSectionConfig& section_;
  std::unique_ptr<platform::HttpConnection> connection_;
};

std::unique_ptr<GDelivery> MakeHttpDelivery(const GSectionConfig& section);
