/*
 * Prepares mail text for SMTP and wraps it with attachments into a multipart message. WithCrLf
 * settles the line ends, and EncodeQuotedPrintable tells its caller whether the text was encoded,
 * which decides the transfer encoding to declare. MultipartBody takes text that is already
 * encoded, puts it in the first part and lets AppendAttachment add one part per attachment. A
 * malformed attachment raises S036 with its number, counted from 1, and the header at fault.
 */
#include "engine/funcs/smtp/mail_body.h"

#include <cstdlib>
#include <cstring>

#include "engine/foundation/codecs/base64.h"
#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/codecs/mime_word.h"
#include "engine/foundation/registry/gregkey.h"
#include "engine/funcs/registry/coded_errors.h"
#include "engine/funcs/smtp/mail_clock.h"

namespace smtp {
namespace {

constexpr int kMaxLineLength = 998;  // RFC 5321, without the CR LF
constexpr int kBase64LineLength = 72;

// CR and LF both reset the count, so line ends are not counted: a line of 998 characters passes,
// one of 999 does not.
bool HasLongLine(const GStr& text) {
  int column = 0;
  for (const char* at = text.c_str(); *at; ++at) {
    column = (*at == '\n' || *at == '\r') ? 0 : column + 1;
    if (column > kMaxLineLength) return true;
  }
  return false;
}

[[noreturn]] void RaiseAttachment(int number, const char* header) {
  RaiseCoded('S', 36, {{"number", GStr::Format("%d", number)}, {"header", GStr(header)}});
}

// Mixes request count, random number, time and a dump of the mail's header into an MD5 digest, so
// that two mails made in the same second still get different boundaries. The result is "----=_",
// the local time, "/" and the first 16 hex digits.
GStr Boundary(const ZenItem& header) {
  const MailTime now = MailNow();
  GMD5 digest;
  const GStr seed = GStr::Format("%ld = %d @ %.6lf", static_cast<long>(ApplicationRequestCount()), std::rand(),
                                 now.day_number);
  digest.Update(seed.c_str(), seed.GetLength());
  if (const ZenItemData* value = header.GetValue()) value->Dump(digest);
  return GStr::Format("----=_%s/%.16s", now.Compact(false).c_str(), digest.HexDigest());
}

// The content type of an attachment: given, else the one the system knows
// for its extension, else application/octet-stream.
GStr ContentTypeOf(const ZenItem& attachment, const GStr& file_name, int number) {
  // The first spelling present wins. One that is not a string raises an error and does not fall
  // through to the next spelling or the registry.
  for (const char* name : {"contenttype", "content_type", "content-type"}) {
    const refptr<ZenItem> given = attachment.FindMember(name);
    if (!given) continue;
    if (given->GetType() != ZEN_STRING) RaiseAttachment(number, "Content-Type");
    return given->GetString();
  }
  const int dot = file_name.ReverseFind('.');
  if (dot < 0) RaiseAttachment(number, "Content-Type");
  // Mid(dot) keeps the dot, as the registry keys for extensions have it: "a.tar.gz" looks up
  // ".gz".
  GRegKey key(HKEY_CLASSES_ROOT, file_name.Mid(dot).c_str());
  const char* type = key.IsOpen() ? key.GetString("Content Type", nullptr) : nullptr;
  return type ? GStr(type) : GStr("application/octet-stream");
}

// Base64 in lines of 72 characters separated by CR LF.
GStr Base64Lines(const unsigned char* bytes, int length) {
  const GStr line = Base64EncodeLine(bytes, length);
  GStr lines;
  // No CR LF follows the last line; the boundary after the part brings its own. 100 bytes encode
  // to 136 characters, giving lines of 72 and 64.
  for (int at = 0; at < line.GetLength(); at += kBase64LineLength) {
    if (at > 0) lines += "\r\n";
    lines += line.Mid(at, kBase64LineLength);
  }
  return lines;
}

// All checks come before the first write to the body. Line breaks are refused in the file name and
// content type because they would start a new header line in the part.
void AppendAttachment(GStr& body, const ZenItem& attachment, int number, const char* charset) {
  if (attachment.GetType() != ZEN_LIST) RaiseAttachment(number, "[sublist]");
  const refptr<ZenItem> file = attachment.FindMember("filename");
  if (!file || file->GetType() != ZEN_STRING) RaiseAttachment(number, "filename");
  GStr file_name = file->GetString();
  if (std::strpbrk(file_name.c_str(), "\r\n") != nullptr) RaiseAttachment(number, "filename");
  const GStr content_type = ContentTypeOf(attachment, file_name, number);
  if (std::strpbrk(content_type.c_str(), "\r\n") != nullptr) RaiseAttachment(number, "Content-Type");
  const refptr<ZenItem> data = attachment.FindMember("data");
  if (!data || (data->GetType() != ZEN_STRING && data->GetType() != ZEN_BINARY)) RaiseAttachment(number, "data");
  // The name is encoded only after ContentTypeOf has used it, since the encoded form may no longer
  // end in the extension.
  MimeEncodeWord(file_name, charset);
  body += GStr::Format("Content-Type: %s; name=\"%s\"\r\n", content_type.c_str(), file_name.c_str());
  body += GStr::Format("Content-Disposition: attachment; filename=\"%s\"\r\n", file_name.c_str());
  // Binary data goes out as base64; string data is sent as text, quoted-printable if needed.
  if (data->GetType() == ZEN_BINARY) {
    body += "Content-Transfer-Encoding: base64\r\n\r\n";
    body += Base64Lines(data->GetBinaryData(), data->GetBinaryLength());
    return;
  }
  GStr text = data->GetString();
  body += EncodeQuotedPrintable(text) ? "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                                      : "Content-Transfer-Encoding: 7bit\r\n\r\n";
  body += text;
}

}  // namespace

GStr WithCrLf(const char* body) {
  GStr text(body);
  // Reducing CR LF to LF first keeps the second step from doubling the CR: "a\r\nb\nc" becomes
  // "a\nb\nc", then "a\r\nb\r\nc".
  text.Replace("\r\n", "\n");
  text.Replace("\n", "\r\n");
  return text;
}

bool EncodeQuotedPrintable(GStr& text) {
  // The null charset is what sets body text apart from the names encoded elsewhere in this code,
  // which pass the mail's charset.
  if (MimeEncodeWord(text, nullptr)) return true;
  if (!HasLongLine(text)) return false;
  // Printable ASCII on an over-long line: encoded all the same, the added
  // line feed making the encoder take it (its CR LF ends the last line anyway).
  text += "\n";
  return MimeEncodeWord(text, nullptr);
}

MailBody MultipartBody(const MailBody& text, const ZenItem& attachments, const ZenItem& header, const char* charset) {
  const GStr boundary = Boundary(header);
  MailBody mail;
  mail.text = GStr::Format("This is a multi-part message in MIME format.\r\n\r\n--%s\r\nContent-Type: %s\r\n"
                           "Content-Transfer-Encoding: %s\r\n\r\n",
                           boundary.c_str(), text.content_type.c_str(), text.transfer_encoding.c_str());
  mail.text += text.text;
  const int count = attachments.GetListCount();
  for (int i = 0; i < count; ++i) {
    // The leading CR LF belongs to the delimiter, not to the part before it, so the part's content
    // gains no extra line end.
    mail.text += "\r\n--" + boundary + "\r\n";
    const refptr<ZenItem> attachment = attachments.GetListItem(i);
    AppendAttachment(mail.text, *attachment, i + 1, charset);
  }
  // The two hyphens after the boundary mark the end of the last part.
  mail.text += "\r\n--" + boundary + "--\r\n";
  // The quotes are required, because the boundary contains "=" and "/".
  mail.content_type = GStr::Format("multipart/mixed; boundary=\"%s\"", boundary.c_str());
  mail.transfer_encoding = "7bit";
  mail.mime_version = "1.0";
  return mail;
}

}  // namespace smtp
