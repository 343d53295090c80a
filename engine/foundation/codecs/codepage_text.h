// Engine text in another code page: UTF-8 from the network and databases, or a
// code page a function names. Code page 0 is the system code page (1252).
//
// Characters a target code page lacks become '?', invalid input becomes U+FFFD
// (then '?' in 1252). A code page the system cannot convert raises a
// GFuncExc with S017 ("winfunc" "MultiByteToWideChar", "resultcode" "0x57",
// "description" the system text).
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

// Raises S017 for a failed conversion: "winfunc" the platform operation
// that failed ("MultiByteToWideChar", "WideCharToMultiByte"), "resultcode"
// the thread's last error as "0x%X" and "description" its text.
[[noreturn]] void ThrowCodePageError(const char* operation);

// The text converted from `code_page` to UTF-8; "" for "".
GStr CodePageToUtf8(const GStr& text, uint32_t code_page);

// UTF-8 text converted to `code_page`; "" for "".
GStr Utf8ToCodePage(const GStr& text, uint32_t code_page);
