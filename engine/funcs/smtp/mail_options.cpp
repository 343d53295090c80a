/*
 * Turns the header list given to smtp::send into a MailOptions with defaults filled in. The list
 * is first validated against the table of known options, then each value is read, and those bound
 * for header lines are checked for characters that would break a line. A bad value raises S020
 * with the option's name, so the caller gets either a complete set of options or an exception.
 */
#include "engine/funcs/smtp/mail_options.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/registry/host_identity.h"
#include "engine/funcs/registry/coded_errors.h"
#include "engine/funcs/registry/func_options.h"

namespace smtp {
namespace {

// An option has to be listed here to be known to the validation, each alternative spelling on its
// own line. The null name ends the table.
const FuncParamEntry kMailOptions[] = {
    {"host", false, {ZEN_STRING}},
    {"connect_timeout", false, {ZEN_NUMBER}},
    {"port", false, {ZEN_NUMBER, ZEN_STRING}},
    {"client", false, {ZEN_STRING}},
    {"from", true, {ZEN_STRING}},
    {"to", true, {ZEN_STRING}},
    {"cc", false, {ZEN_STRING}},
    {"bcc", false, {ZEN_STRING}},
    {"reply-to", false, {ZEN_STRING}},
    {"reply_to", false, {ZEN_STRING}},
    {"errors-to", false, {ZEN_STRING}},
    {"errors_to", false, {ZEN_STRING}},
    {"subject", true, {ZEN_STRING}},
    {"charset", false, {ZEN_STRING}},
    {"contenttype", false, {ZEN_STRING}},
    {"content_type", false, {ZEN_STRING}},
    {"content-type", false, {ZEN_STRING}},
    {"content-transfer-encoding", false, {ZEN_STRING}},
    {"x-mailer", false, {ZEN_STRING}},
    {"mime-version", false, {ZEN_STRING}},
    {nullptr, false, {}},
};

constexpr char kDefaultMailer[] = "Strovane v3.2.12 (by Tuvik Software)";

[[noreturn]] void RaiseHeader(const char* option) { RaiseCoded('S', 20, {{"header", GStr(option)}}); }

// The first of `names` present (later ones win: the table's precedence is
// given from weakest to strongest); false when none is.
bool ReadAliased(const ZenItem& header, std::initializer_list<const char*> names, GStr& value, const char*& option) {
  // Without a match, value and option keep what they held, so callers must look at the result
  // before using either.
  bool found = false;
  for (const char* name : names) {
    if (!HasParam(&header, name)) continue;
    value = GetParamString(&header, name, "");
    option = name;
    found = true;
  }
  return found;
}

int ReadPort(const ZenItem& header) {
  if (!HasParam(&header, "port")) return 25;
  TraceLine("Parsing port");
  const GStr text = GetParamString(&header, "port", "");
  int port = 0;
  int consumed = 0;
  // The %n count shows whether the number used up the whole text: "587" consumes 3 of 3 and
  // passes, "25x" consumes 2 of 3 and is refused, as are empty text and negative numbers.
  if (std::sscanf(text.c_str(), "%d%n", &port, &consumed) != 1 || consumed != text.GetLength() || port < 0) {
    RaiseHeader("port");
  }
  return port;
}

}  // namespace

void CheckHeaderValue(const char* option, const GStr& value) {
  // A C string ends at its first NUL, so a strlen shorter than the stored length reveals one
  // inside the value: "a", NUL, "b" has length 3 but strlen 1.
  if (std::strpbrk(value.c_str(), "\r\n") != nullptr || static_cast<int>(std::strlen(value.c_str())) != value.GetLength()) {
    RaiseHeader(option);
  }
}

MailOptions ReadMailOptions(const ZenItem& header) {
  // Must come first, since the reads below rely on the types it has checked.
  ValidateFuncArgParams(header, "smtp::send", "header", kMailOptions);
  MailOptions options;
  options.host = GetParamString(&header, "host", "127.0.0.1");
  options.connect_timeout = static_cast<int>(GetParamNumber(&header, "connect_timeout", 30));
  options.port = ReadPort(header);
  options.client = HasParam(&header, "client") ? GetParamString(&header, "client", "") : GetHostName(true);
  options.from = GetParamString(&header, "from", "");
  options.to = GetParamString(&header, "to", "");
  // Kept apart from the text, so that an empty "cc" can be told from a missing one.
  options.has_cc = HasParam(&header, "cc");
  options.cc = GetParamString(&header, "cc", "");
  options.bcc = GetParamString(&header, "bcc", "");
  options.subject = GetParamString(&header, "subject", "");
  options.charset = GetParamString(&header, "charset", "ISO-8859-1");
  options.x_mailer = GetParamString(&header, "x-mailer", kDefaultMailer);
  options.mime_version = GetParamString(&header, "mime-version", "1.0");
  const char* option = nullptr;
  options.has_reply_to = ReadAliased(header, {"reply-to", "reply_to"}, options.reply_to, option);
  // The option variable holds the spelling that was used, so the error names what the caller
  // wrote.
  if (options.has_reply_to) CheckHeaderValue(option, options.reply_to);
  options.has_errors_to = ReadAliased(header, {"errors-to", "errors_to"}, options.errors_to, option);
  if (options.has_errors_to) CheckHeaderValue(option, options.errors_to);
  // If several spellings are given, "content-type" beats "content_type", which beats
  // "contenttype".
  if (ReadAliased(header, {"contenttype", "content_type", "content-type"}, options.content_type, option)) {
    CheckHeaderValue(option, options.content_type);
  } else {
    // The charset is not yet checked here, but the loop at the end checks it before the options
    // are returned.
    options.content_type = GStr::Format("text/plain; charset=\"%s\"", options.charset.c_str());
  }
  options.has_transfer_encoding = HasParam(&header, "content-transfer-encoding");
  options.transfer_encoding = GetParamString(&header, "content-transfer-encoding", "");
  // The texts of "to", "cc" and "bcc" are absent because line breaks may separate their entries;
  // ParseRecipients refuses those inside an address or name.
  const std::pair<const char*, const GStr*> checked[] = {
      {"client", &options.client},           {"from", &options.from},
      {"charset", &options.charset},         {"x-mailer", &options.x_mailer},
      {"mime-version", &options.mime_version}, {"content-transfer-encoding", &options.transfer_encoding},
  };
  for (const auto& [name, value] : checked) CheckHeaderValue(name, *value);
  return options;
}

}  // namespace smtp
