// Strings at libxml2's edge: BSTR (UTF-16) to and from UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/bstr.h"

std::string BstrToUtf8(BSTR text);
BSTR Utf8ToBstr(std::string_view text);
// A libxml2 string (may be null), freed with xmlFree after copying.
BSTR TakeXmlString(unsigned char* text);
