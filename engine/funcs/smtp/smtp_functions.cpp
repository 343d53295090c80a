/*
 * Turns the arguments of a send call into one finished message and passes it to Deliver. Send
 * reads the options first, because the text body, the sender, the recipients and the headers are
 * all built from them. With a third argument the text body is then wrapped into a multipart one,
 * and the headers are made last, since they describe the body that is really sent.
 */
#include "engine/funcs/smtp/smtp_functions.h"

#include "engine/foundation/codecs/mime_word.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/smtp/mail_addresses.h"
#include "engine/funcs/smtp/mail_body.h"
#include "engine/funcs/smtp/mail_clock.h"
#include "engine/funcs/smtp/mail_options.h"
#include "engine/funcs/smtp/smtp_session.h"

namespace {

using namespace smtp;

// The text part: CR LF line ends, its transfer encoding, its type.
MailBody TextBody(const MailOptions& options, const char* body) {
  MailBody text;
  text.text = WithCrLf(body);
  // Runs before the label is chosen, because its result decides between quoted-printable and 7bit;
  // an encoding named in the options takes the place of that label.
  const bool encoded = EncodeQuotedPrintable(text.text);
  text.transfer_encoding =
      options.has_transfer_encoding ? options.transfer_encoding : GStr(encoded ? "quoted-printable" : "7bit");
  text.content_type = options.content_type;
  text.mime_version = options.mime_version;
  return text;
}

// Puts CR LF before each header line but the first and none after the last, so the caller ends the
// block itself. Bcc gets no line, as that would show its addresses to every reader.
GStr Headers(const MailOptions& options, const MailSender& sender, const MailRecipients& recipients,
             const MailBody& body) {
  // One clock reading serves both Date and Message-ID, so the two cannot disagree.
  const MailTime now = MailNow();
  // A copy, since the options are const and the encoding changes its argument in place.
  GStr subject = options.subject;
  MimeEncodeWord(subject, options.charset.c_str());
  GStr headers = "From: " + sender.header + "\r\nTo: " + recipients.to_list;
  if (options.has_cc) headers += "\r\nCc: " + recipients.cc_list;
  if (options.has_reply_to) headers += "\r\nReply-To: " + options.reply_to;
  headers += "\r\nSubject: " + subject;
  headers += "\r\nDate: " + now.DateHeader();
  headers += "\r\nMessage-ID: " + MessageId(now, options.client);
  headers += "\r\nX-Mailer: " + options.x_mailer;
  // These last three values come from the body, not the options, because MultipartBody may have
  // returned others.
  headers += "\r\nMIME-Version: " + body.mime_version;
  headers += "\r\nContent-Type: " + body.content_type;
  headers += "\r\nContent-Transfer-Encoding: " + body.transfer_encoding;
  return headers;
}

bool Send(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("smtp_send");
  // The result turns true only after Deliver has returned; an error raised on the way leaves it
  // false.
  result.SetBool(false);
  const ZenItem& header = arguments[0];
  const MailOptions options = ReadMailOptions(header);
  MailBody body = TextBody(options, arguments[1].GetString());
  // The null pointer keeps an absent errors-to apart from one given as an empty text.
  const MailSender sender =
      ParseSender(options.from, options.has_errors_to ? &options.errors_to : nullptr, options.charset.c_str());
  const MailRecipients recipients = ParseRecipients(options.to, options.cc, options.bcc, options.charset.c_str());
  if (arguments.Count() > 2) body = MultipartBody(body, arguments[2], header, options.charset.c_str());
  SmtpDelivery delivery;
  delivery.host = options.host;
  delivery.port = options.port;
  delivery.connect_timeout = options.connect_timeout;
  delivery.client = options.client;
  delivery.envelope_sender = sender.envelope;
  delivery.recipients = recipients.envelope;
  // The first CR LF ends the last header line, the second makes the blank line that separates
  // headers from body.
  delivery.message = Headers(options, sender, recipients, body) + "\r\n\r\n" + body.text;
  Deliver(delivery);
  result.SetBool(true);
  return true;
}

}  // namespace

// The four rows share one handler, which tells them apart by the argument count alone. Only the
// rows with attachments list S036.
const FuncTableEntry kSmtpFunctions[] = {
    {"send", Send, 2, {ZEN_LIST, ZEN_STRING},
     {"header, body",
      "Sends a mail of the text body through an SMTP server; header's members: from, to and "
      "subject (needed), cc, bcc, reply-to, errors-to, charset, content-type, content-transfer-encoding, x-mailer, "
      "mime-version, host (default 127.0.0.1), port (25), client, connect_timeout. True when the server took it.",
      "S020 S021 S023 S047 S048 S049"}},
    {"send", Send, 2, {ZEN_HASH, ZEN_STRING},
     {"header, body", "As smtp::send(header, body) with a hash of the headers.", "S020 S021 S023 S047 S048 S049"}},
    {"send", Send, 3, {ZEN_LIST, ZEN_STRING, ZEN_LIST},
     {"header, body, attachments",
      "As smtp::send(header, body), with attachments: a list of lists, each with filename, "
      "data (binary or text) and optionally content-type.", "S020 S021 S023 S036 S047 S048 S049"}},
    {"send", Send, 3, {ZEN_HASH, ZEN_STRING, ZEN_LIST},
     {"header, body, attachments",
      "As smtp::send(header, body, attachments) with a hash of the headers.", "S020 S021 S023 S036 S047 S048 S049"}},
    {nullptr, nullptr, 0, {}},
};
