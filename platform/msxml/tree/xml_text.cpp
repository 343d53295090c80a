/*
 * Copies libxml2 strings into BSTRs and finds the encoding name in an XML declaration by plain
 * text search.
 */
#include "platform/msxml/tree/xml_text.h"

#include <libxml/xmlmemory.h>

BSTR TakeXmlString(unsigned char* text) {
  BSTR result = Utf8ToBstr(text ? reinterpret_cast<const char*>(text) : "");
  if (text) xmlFree(text);
  return result;
}

std::string EncodingNamedBy(std::string_view declaration) {
  const size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  const size_t quote = declaration.find_first_of("'\"", at);
  if (quote == std::string_view::npos) return {};
  // The closing quote must be the character that opened the value; an unclosed value counts as
  // none.
  const size_t end = declaration.find(declaration[quote], quote + 1);
  return end == std::string_view::npos ? std::string() : std::string(declaration.substr(quote + 1, end - quote - 1));
}
