// The addresses of a mail: the From header and the envelope sender, and the
// recipients of "to", "cc" and "bcc" with the To and Cc header lists.
//
// A recipient text is a list of entries separated by blanks, tabs, line
// breaks, "," or ";". An entry is an optional display name in double quotes
// (RFC 2047-encoded when it needs to be), then an address in "<" and ">" or
// a bare one. Only an address with "@" is a recipient (RCPT TO); the others
// are listed in the headers alone. An address that holds a line break, a NUL
// or an angle bracket is refused (S020 naming the option): line breaks may
// separate entries, never sit inside one.
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"

namespace smtp {

struct MailSender {
  GStr header;    // the From value
  GStr envelope;  // MAIL FROM's argument, in "<" and ">"
};

// The From value and envelope sender of "from"; `errors_to` (when not null)
// replaces the envelope sender.
MailSender ParseSender(const GStr& from, const GStr* errors_to, const char* charset);

struct MailRecipients {
  GStr to_list;  // the To value, folded
  GStr cc_list;
  std::vector<GStr> envelope;  // RCPT TO addresses in order, without "<" ">"
};

MailRecipients ParseRecipients(const GStr& to, const GStr& cc, const GStr& bcc, const char* charset);

}  // namespace smtp
