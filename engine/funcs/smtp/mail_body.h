// The body of a mail: the text with CR LF line ends, quoted-printable when
// it holds anything but printable ASCII or a line too long for SMTP (998
// characters), and with attachments the multipart/mixed form.
#pragma once

#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

namespace smtp {

struct MailBody {
  GStr text;
  GStr content_type;
  GStr transfer_encoding;
  GStr mime_version;
};

// Every line end of `body` as CR LF (CR LF and lone LF alike).
GStr WithCrLf(const char* body);

// Encodes `text` quoted-printable in place when it needs it; false when it
// stays as it is (7bit).
bool EncodeQuotedPrintable(GStr& text);

// The multipart body of `text` (already in its transfer encoding) and the
// attachments (S036 for a malformed one); `header` seeds the boundary.
MailBody MultipartBody(const MailBody& text, const ZenItem& attachments, const ZenItem& header, const char* charset);

}  // namespace smtp
