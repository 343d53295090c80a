/*
 * Builds one substitution table for HTML and one for RTF, each on first use and then shared by
 * later calls, and runs texts through them with ByteEscapes.
 */
#include "engine/foundation/codecs/markup_escapes.h"

#include "engine/foundation/codecs/byte_escapes.h"

namespace {

const ByteEscapes& HtmlEscapes() {
  static const ByteEscapes escapes = [] {
    ByteEscapes table;
    table.Set('\'', "&#39;");
    table.Set('"', "&#34;");
    table.Set('&', "&amp;");
    table.Set('<', "&lt;");
    table.Set('>', "&gt;");
    // Starts at 1, so a NUL byte stays as it is.
    for (int control = 1; control < 32; ++control) {
      table.Set(static_cast<unsigned char>(control), GStr::Format("&#%d;", control).view());
    }
    table.Set(0x80, "&#8364;");
    return table;
  }();
  return escapes;
}

const ByteEscapes& RtfEscapes() {
  static const ByteEscapes escapes = [] {
    ByteEscapes table;
    for (int byte = 0; byte < 256; ++byte) {
      if (byte < 32 || byte >= 0x7F || byte == '\\' || byte == '{' || byte == '}') {
        table.Set(static_cast<unsigned char>(byte), GStr::Format("\\'%02x", byte).view());
      }
    }
    // These must follow the loop: it gave tab, line feed and form feed a hexadecimal escape, which
    // Set now replaces. The trailing blank ends the RTF control word and is not shown as text.
    table.Set('\t', "\\tab ");
    table.Set('\n', "\\line ");
    table.Set('\f', "\\page ");
    table.Set('-', "\\_");
    return table;
  }();
  return escapes;
}

}  // namespace

void HtmlEscape(GStr& text) { HtmlEscapes().Apply(text); }

void AppendHtmlEscaped(GStr& out, std::string_view text) { HtmlEscapes().AppendTo(out, text); }

void RtfEscape(GStr& text) { RtfEscapes().Apply(text); }
