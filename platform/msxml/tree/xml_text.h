// Strings at libxml2's edge (BSTR to and from UTF-8 is bstr.h's).
#pragma once

#include <string>
#include <string_view>

#include "platform/com/bstr.h"

// A libxml2 string (may be null), freed with xmlFree after copying.
BSTR TakeXmlString(unsigned char* text);
// The value of the encoding pseudo-attribute in the text of an XML
// declaration ("version='1.0' encoding='ISO-8859-1'"); "" without one.
std::string EncodingNamedBy(std::string_view declaration);
