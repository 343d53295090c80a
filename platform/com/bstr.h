// BSTR: the length-prefixed UTF-16 string of our object model.
//
// A BSTR points at the first of its char16_t characters; the 32-bit byte
// length lies just before it and a NUL just after the last character, so a
// BSTR may hold NULs of its own. A null BSTR is the empty string everywhere.
// Whoever receives a BSTR as an [out] value owns it and frees it with
// SysFreeString.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using BSTR = char16_t*;

// A new BSTR of `length` characters copied from `text` (zeros when null);
// null only when memory runs out.
BSTR SysAllocStringLen(const char16_t* text, uint32_t length);
// A new BSTR of the NUL-terminated `text`; null for a null `text`.
BSTR SysAllocString(const char16_t* text);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);
uint32_t SysStringByteLen(BSTR text);

// Engine text in the system code page to a new BSTR, and back; characters
// the code page lacks become '?'.
BSTR BstrFromSystemText(std::string_view text);
std::string BstrToSystemText(BSTR text);
// UTF-8 text (libxml2's, a directory's) to a new BSTR, and back; invalid
// sequences become U+FFFD.
BSTR Utf8ToBstr(std::string_view text);
std::string BstrToUtf8(BSTR text);
