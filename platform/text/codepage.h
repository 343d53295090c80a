// Conversions between the system code page, other code pages, UTF-8 and UTF-16.
//
// Engine text is 8-bit in the system code page, Windows-1252, converted by our
// own table (glibc's CP1252 rejects the five bytes that Windows maps to C1
// controls). Characters a target code page lacks become '?': there is no
// best-fit mapping, which would turn look-alike quotes and slashes into ASCII.
// Invalid input sequences become U+FFFD. Other code pages go through iconv.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr uint32_t kSystemCodePage = 0;  // the ANSI code page (1252)
constexpr uint32_t kCodePage1252 = 1252;
constexpr uint32_t kCodePageUtf8 = 65001;
// The OEM code page (console texts, names inside ZIP archives) is the one
// that goes with 1252, fixed as 1252 is; code page 1 selects it.
constexpr uint32_t kOemCodePage = 850;
constexpr uint32_t kOemCodePageSelector = 1;

// The Unicode character for one Windows-1252 byte.
char16_t Cp1252ToUnicode(unsigned char byte) noexcept;

// The Windows-1252 byte for a Unicode character, or '?' when 1252 lacks it.
char UnicodeToCp1252(char32_t ch) noexcept;

// Text in a code page to UTF-16. False, with the last error set, only for a
// code page this system cannot convert (ERROR_INVALID_PARAMETER).
bool CodePageToUtf16(std::string_view text, uint32_t code_page, std::u16string& out);

// UTF-16 to a code page; unpaired surrogates become U+FFFD in UTF-8 and '?'
// elsewhere. False, with the last error set, for an unknown code page.
bool Utf16ToCodePage(std::u16string_view text, uint32_t code_page, std::string& out);

// The system code page at the boundaries where text leaves for Linux (file
// names, the console, syslog, the registry file) and comes back.
std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates,
// values beyond U+10FFFF or truncated sequences).
bool IsValidUtf8(std::string_view text) noexcept;

// Appends the UTF-8 form of one code point (U+FFFD for surrogates and values
// beyond U+10FFFF).
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace platform
