// Strings at libxml2's edge: BSTR (UTF-16) to and from UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/bstr.h"

std::string BstrToUtf8(BSTR text);
BSTR Utf8ToBstr(std::string_view text);
// A libxml2 string (may be null), freed with xmlFree after copying.
BSTR TakeXmlString(unsigned char* text);
// The value of the encoding pseudo-attribute in the text of an XML
// declaration ("version='1.0' encoding='ISO-8859-1'"); "" without one.
std::string EncodingNamedBy(std::string_view declaration);
