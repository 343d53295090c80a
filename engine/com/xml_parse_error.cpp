/*
 * Picks the more telling report for a failed document call: the parse error's position and text if
 * it has a code, otherwise the call's own result.
 */
#include "engine/com/xml_parse_error.h"

#include "engine/com/com_errors.h"
#include "engine/com/com_variant.h"
#include "platform/com/bstr.h"

namespace {

// One helper serves every text getter. A getter that fails gives an empty string, and
// SysFreeString accepts the null left then.
std::string Text(IXMLDOMParseError& error, HRESULT (IXMLDOMParseError::*get)(BSTR*)) {
  BSTR text = nullptr;
  std::string system;
  if (SUCCEEDED((error.*get)(&text))) system = BstrToSystemText(text);
  SysFreeString(text);
  return system;
}

// A failed getter reads as 0, so an error code that cannot be had counts as no parse error.
int32_t Number(IXMLDOMParseError& error, HRESULT (IXMLDOMParseError::*get)(int32_t*)) {
  int32_t number = 0;
  return SUCCEEDED((error.*get)(&number)) ? number : 0;
}

}  // namespace

void ThrowXmlParseError(IXMLDOMDocument2* document, HRESULT result, const char* method, const char* file) {
  ComPtr<IXMLDOMParseError> parse_error;
  if (document && SUCCEEDED(document->get_parseError(parse_error.Receive())) && parse_error &&
      Number(*parse_error, &IXMLDOMParseError::get_errorCode) != 0) {
    refptr<GErrMsg> error = NewComError('S', 28);
    if (file) error->SetAttr("file", file);
    error->SetAttrNumber("row", Number(*parse_error, &IXMLDOMParseError::get_line));
    error->SetAttrNumber("col", Number(*parse_error, &IXMLDOMParseError::get_linepos));
    error->SetAttr("srctext", Text(*parse_error, &IXMLDOMParseError::get_srcText).c_str());
    error->SetAttr("reason", Text(*parse_error, &IXMLDOMParseError::get_reason).c_str());
    RaiseComError(error);
  }
  // Also reached without a document or when its parse error cannot be fetched.
  ThrowComError(result, method);
}
