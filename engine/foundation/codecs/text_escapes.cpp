/*
 * Adds and removes backslash and bracket escapes. The adding functions fill a ByteEscapes table
 * and apply it: the fixed tables for regular expressions and LIKE patterns are built once, while
 * EscapeChars and DoubleChar build one per call. The removing functions scan by hand, since there
 * a backslash changes how the next character is read.
 */
#include "engine/foundation/codecs/text_escapes.h"

#include <cstring>

#include "engine/foundation/codecs/byte_escapes.h"

namespace {

// The control character that a backslash and `letter` stand for, or 0.
char ControlOfLetter(char letter) {
  switch (letter) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'a': return '\a';
    case 'f': return '\f';
    default: return 0;
  }
}

bool IsAsciiAlnum(int byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

const ByteEscapes& RegexpEscapes() {
  static const ByteEscapes escapes = [] {
    ByteEscapes table;
    for (int byte = 0; byte < 256; ++byte) {
      if (!IsAsciiAlnum(byte) && byte != '_') table.Prefix(static_cast<unsigned char>(byte), '\\');
    }
    // Must follow the loop, whose entries for these bytes would otherwise put a backslash before
    // the raw control character.
    table.Set('\n', "\\n");
    table.Set('\r', "\\r");
    table.Set('\t', "\\t");
    table.Set('\a', "\\a");
    table.Set('\f', "\\f");
    return table;
  }();
  return escapes;
}

const ByteEscapes& LikeEscapes() {
  static const ByteEscapes escapes = [] {
    ByteEscapes table;
    table.Set('%', "[%]");
    table.Set('[', "[[]");
    table.Set('_', "[_]");
    return table;
  }();
  return escapes;
}

bool IsQuoteEscaped(char c) { return c == '"' || c == '\'' || c == '\\'; }

}  // namespace

void UnescapeBackslashes(char* text) {
  if (!text) return;
  // Writing over the input works because out never passes in: an escape reads two characters and
  // writes one.
  char* out = text;
  for (const char* in = text; *in; ++in) {
    if (*in != '\\') {
      *out++ = *in;
      continue;
    }
    if (!*++in) break;  // a backslash at the very end escapes nothing
    const char control = ControlOfLetter(*in);
    *out++ = control ? control : *in;
  }
  *out = '\0';
}

void QuoteMeta(GStr& text) { RegexpEscapes().Apply(text); }

void EscapeChars(GStr& text, const char* set, char escape) {
  if (!set || !*set) return;
  ByteEscapes table;
  for (const char* c = set; *c; ++c) table.Prefix(static_cast<unsigned char>(*c), escape);
  table.Apply(text);
}

// The backslash is in the set itself, so UnescapeQuotes can restore the text exactly.
void EscapeQuotes(GStr& text) { EscapeChars(text, "\\\"'", '\\'); }

void UnescapeQuotes(GStr& text) {
  const std::string_view in = text.view();
  const size_t first = in.find('\\');
  if (first == std::string_view::npos) return;
  GStr result;
  char* out = result.GetBuffer(static_cast<int>(in.size()));
  std::memcpy(out, in.data(), first);
  size_t written = first;
  for (size_t i = first; i < in.size(); ++i) {
    // Stepping over the backslash copies the next character unexamined: two backslashes and a
    // quote become one backslash and a quote. A lone backslash at the very end stays.
    if (in[i] == '\\' && i + 1 < in.size() && IsQuoteEscaped(in[i + 1])) ++i;
    out[written++] = in[i];
  }
  result.ReleaseBuffer(static_cast<int>(written));
  text = std::move(result);
}

void DoubleChar(GStr& text, char ch) {
  ByteEscapes table;
  table.Prefix(static_cast<unsigned char>(ch), ch);
  table.Apply(text);
}

void EscapeLikePattern(GStr& text) { LikeEscapes().Apply(text); }
