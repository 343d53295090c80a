// The "header" argument of smtp::send: its options checked against their
// table (S047-S049), read with their defaults and aliases, and refused (S020
// naming the option) when a value would reach a header line or an SMTP
// command with a line break or a NUL in it, or "port" is not a whole number.
#pragma once

#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

namespace smtp {

struct MailOptions {
  GStr host;
  int port = 25;
  int connect_timeout = 30;
  GStr client;  // the HELO name and the Message-ID's domain
  GStr from;
  GStr to;
  GStr cc;
  bool has_cc = false;
  GStr bcc;
  GStr reply_to;
  bool has_reply_to = false;
  GStr errors_to;
  bool has_errors_to = false;
  GStr subject;
  GStr charset;
  GStr content_type;
  GStr transfer_encoding;
  bool has_transfer_encoding = false;
  GStr x_mailer;
  GStr mime_version;
};

MailOptions ReadMailOptions(const ZenItem& header);

// S020 with "header" = `option` when `value` holds CR, LF or NUL.
void CheckHeaderValue(const char* option, const GStr& value);

}  // namespace smtp
