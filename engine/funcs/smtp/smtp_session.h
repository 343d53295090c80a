// One SMTP session: HELO, MAIL FROM, one RCPT TO a recipient, DATA with the
// message (dot-stuffed), QUIT without waiting for its reply. A reply with
// another code than expected, or none within the reply limit, is S021; a
// failed connection S023. The connection is closed on every way out.
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"

namespace smtp {

struct SmtpDelivery {
  GStr host;
  int port = 25;
  int connect_timeout = 30;
  GStr client;
  GStr envelope_sender;           // in "<" and ">"
  std::vector<GStr> recipients;  // without "<" ">"
  GStr message;                  // headers, blank line and body, not yet dot-stuffed
};

// The longest wait for one reply, in seconds (300 unless a test shortens it).
int& ReplyLimitSeconds();

void Deliver(const SmtpDelivery& delivery);

// `body` with a period added to every line that begins with one.
GStr DotStuffed(const GStr& body);

}  // namespace smtp
