// The small pieces of HTTP syntax the module checks: field names, the blanks
// around field values, the characters no value may hold, names compared without regard to ASCII case, and
// comma-separated lists of tokens.
#pragma once

#include <string_view>

namespace http_tokens {

// A character of a token (a field name, a transfer coding).
bool IsTokenChar(unsigned char c) noexcept;
// A non-empty text of token characters.
bool IsToken(std::string_view text) noexcept;
// `text` without the blanks and tabs at either end.
std::string_view TrimBlanks(std::string_view text) noexcept;
// Equal letter by letter without regard to ASCII case.
bool EqualNoCase(std::string_view a, std::string_view b) noexcept;
// True when `text` holds a control character other than the tab (CR, LF,
// NUL, DEL ...), which no field value may hold.
bool HasControl(std::string_view text) noexcept;
// True when the comma-separated `list` holds `token` (without regard to case).
bool ListHasToken(std::string_view list, std::string_view token) noexcept;

}  // namespace http_tokens
