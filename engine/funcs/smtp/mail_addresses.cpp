#include "engine/funcs/smtp/mail_addresses.h"

#include <cstring>

#include "engine/foundation/codecs/mime_word.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/log_safe.h"
#include "engine/foundation/text/text_scanners.h"
#include "engine/funcs/registry/coded_errors.h"

namespace smtp {
namespace {

constexpr int kFoldColumn = 71;
constexpr char kSeparators[] = " \t\r\n,;";

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// The display name that begins at `text` (a double quote), encoded when it
// needs to be; `text` moves past it and the blanks after it.
GStr TakeDisplayName(const char*& text, const char* charset) {
  const int closing = FindClosing(text);
  const int length = closing > 0 ? closing + 1 : static_cast<int>(std::strlen(text));
  GStr name(text, length);
  MimeEncodeWord(name, charset);
  text += length;
  while (IsBlank(*text)) ++text;
  return name;
}

// "<...>" unchanged, else the text in "<" and ">".
GStr Bracketed(const char* address) {
  return *address == '<' ? GStr(address) : GStr::Format("<%s>", address);
}

// A folded header list: ", " between entries, "\r\n " before a token that
// would pass the fold column (counted from 4, after "To: " or "Cc: ").
class FoldedList {
 public:
  void StartEntry() {
    if (text_.IsEmpty()) return;
    text_ += ", ";
    column_ += 2;
  }
  void Add(const GStr& token) {
    if (!text_.IsEmpty() && column_ + token.GetLength() > kFoldColumn) {
      text_ += "\r\n ";
      column_ = 1;
    }
    text_ += token;
    column_ += token.GetLength();
  }
  void AddBlank() {
    text_ += ' ';
    ++column_;
  }
  const GStr& Text() const { return text_; }

 private:
  GStr text_;
  int column_ = 4;
};

// Reads the entries of one option's text into `list` (null for "bcc") and
// the recipients.
void ReadEntries(const char* option, const GStr& text, const char* charset, FoldedList* list,
                 std::vector<GStr>& envelope) {
  const char* at = text.c_str();
  while (true) {
    at += std::strspn(at, kSeparators);
    if (*at == '\0') return;
    GStr name;
    if (*at == '"') name = TakeDisplayName(at, charset);
    GStr written;  // the address as the header shows it
    GStr address;  // as RCPT TO takes it
    if (*at == '<') {
      const char* end = std::strchr(at, '>');
      const int length = end ? static_cast<int>(end - at) + 1 : static_cast<int>(std::strlen(at));
      written = GStr(at, length);
      address = GStr(at + 1, end ? length - 2 : length - 1);
      at += length;
    } else {
      const int length = static_cast<int>(std::strcspn(at, kSeparators));
      written = GStr(at, length);
      address = written;
      at += length;
    }
    if (std::strpbrk(address.c_str(), "\r\n<>") != nullptr || std::strpbrk(name.c_str(), "\r\n") != nullptr) {
      RaiseCoded('S', 20, {{"header", GStr(option)}});
    }
    if (list) {
      list->StartEntry();
      if (!name.IsEmpty()) {
        list->Add(name);
        list->AddBlank();
      }
      if (!written.IsEmpty()) list->Add(written);
    }
    if (address.Find('@') >= 0) {
      // Recipients go to the trace only: standard error ends up in httpd's log.
      TraceLine("Found recipient '%s%s'", name.c_str(), written.c_str());
      TraceLine("Sending to <%s>", LogSafe(address).c_str());
      envelope.push_back(address);
    }
  }
}

}  // namespace

MailSender ParseSender(const GStr& from, const GStr* errors_to, const char* charset) {
  MailSender sender;
  if (from.c_str()[0] == '"') {
    const char* at = from.c_str();
    const GStr name = TakeDisplayName(at, charset);
    const GStr address = Bracketed(at);
    const bool long_line = name.GetLength() + address.GetLength() > kFoldColumn;
    sender.header = name + (long_line ? " \r\n" : "") + " " + address;
    sender.envelope = address;
  } else {
    sender.header = from;
    sender.envelope = Bracketed(from.c_str());
  }
  if (errors_to) {
    const char* at = errors_to->c_str();
    if (*at == '"') TakeDisplayName(at, charset);
    sender.envelope = Bracketed(at);
  }
  return sender;
}

MailRecipients ParseRecipients(const GStr& to, const GStr& cc, const GStr& bcc, const char* charset) {
  MailRecipients recipients;
  FoldedList to_list;
  FoldedList cc_list;
  ReadEntries("to", to, charset, &to_list, recipients.envelope);
  ReadEntries("cc", cc, charset, &cc_list, recipients.envelope);
  ReadEntries("bcc", bcc, charset, nullptr, recipients.envelope);
  recipients.to_list = to_list.Text();
  recipients.cc_list = cc_list.Text();
  return recipients;
}

}  // namespace smtp
