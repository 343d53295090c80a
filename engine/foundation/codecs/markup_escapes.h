// Escapes for text written into HTML pages and RTF documents. Both work on
// text in the system code page (1252) and change the string in place.
#pragma once

#include <string_view>

#include "engine/foundation/text/gstr.h"

// "'" "&#39;", '"' "&#34;", "&" "&amp;", "<" "&lt;", ">" "&gt;", each control
// character 1 to 31 "&#" + its decimal code + ";", and the byte 0x80 (the
// euro sign) "&#8364;". A text without any of these is left untouched: the
// string keeps its very buffer.
void HtmlEscape(GStr& text);
// The same escapes, `text` appended to `out` (`text` must not lie in `out`).
void AppendHtmlEscaped(GStr& out, std::string_view text);

// Tab "\tab ", line feed "\line ", form feed "\page ", "-" "\_", and "\'" with
// two lower-case hexadecimal digits for the backslash, "{", "}", DEL, every
// other control character and every byte from 0x80 up.
void RtfEscape(GStr& text);
