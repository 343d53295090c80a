/*
 * Encodes mail text for headers or bodies. MimeEncodeWord returns early for plain printable ASCII;
 * otherwise the presence of a charset picks EncodeWords, which folds into several encoded words,
 * or EncodeQuotedPrintable, which splits the text into lines and handles each on its own. Both
 * build a new string while reading the old one, which is replaced only when they are done.
 */
#include "engine/foundation/codecs/mime_word.h"

#include <cstring>
#include <string_view>

namespace {

constexpr int kHeaderFoldColumn = 71;
constexpr int kBodyFoldColumn = 72;

bool NeedsEncoding(std::string_view text) {
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte >= 127) return true;
  }
  return false;
}

bool IsWordLiteral(unsigned char byte) {
  // NUL is excluded because strchr would match it with the terminator of its list.
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
         (byte != 0 && std::strchr("!*+-/", byte) != nullptr);
}

void AppendHexEscape(GStr& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const char escape[3] = {'=', kDigits[byte >> 4], kDigits[byte & 15]};
  out.Append(escape, 3);
}

GStr EncodeWords(std::string_view text, const char* charset) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  const int charset_length = static_cast<int>(std::strlen(charset));
  GStr out = GStr::Format("=?%s?q?", charset);
  int column = charset_length + 25;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (column > kHeaderFoldColumn) {
      out.AppendFormat("?=\r\n =?%s?q?", charset);
      // Counts the opening of the new line, its blank included: " =?utf-8?q?" is 11 characters. A
      // last "=XX" can bring the column to 74 and the closing "?=" to 76, which makes a word of 75
      // without the blank.
      column = charset_length + 6;
    }
    if (IsWordLiteral(byte)) {
      out += c;
      column += 1;
    } else {
      AppendHexEscape(out, byte);
      column += 3;
    }
  }
  out += "?=";
  return out;
}

void AppendQuotedPrintableLine(GStr& out, std::string_view line) {
  size_t end_of_text = line.size();
  while (end_of_text > 0 && (line[end_of_text - 1] == ' ' || line[end_of_text - 1] == '\t')) --end_of_text;
  int column = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(line[i]);
    // At column 72 an "=XX" still fits: that makes 75 characters, and the "=" of a soft break 76,
    // the line limit of quoted-printable.
    if (column > kBodyFoldColumn) {
      out += "=\r\n";
      column = 0;
    }
    const bool literal = i < end_of_text && ((byte >= ' ' && byte <= '~' && byte != '=') || byte == '\t');
    if (literal) {
      out += static_cast<char>(byte);
      column += 1;
    } else {
      AppendHexEscape(out, byte);
      column += 3;
    }
  }
  out += "\r\n";
}

GStr EncodeQuotedPrintable(std::string_view text) {
  GStr out;
  while (!text.empty()) {
    const size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    // A CR without a line feed after it is kept and comes out as "=0D".
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    AppendQuotedPrintableLine(out, line);
    text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
  }
  return out;
}

}  // namespace

bool MimeEncodeWord(GStr& text, const char* charset) {
  if (!NeedsEncoding(text.view())) return false;
  text = charset ? EncodeWords(text.view(), charset) : EncodeQuotedPrintable(text.view());
  return true;
}
