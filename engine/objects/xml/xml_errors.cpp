/*
 * Collects a coded error's attributes in one GErrMsg through chained calls, then throws it wrapped
 * in an HTTP or fatal exception. The exceptions are thrown as pointers, so a handler must catch
 * GHttpExc* or GFatalExc*.
 */
#include "engine/objects/xml/xml_errors.h"

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/objects/xml/xml_node.h"
#include "engine/objects/xml/xml_tree.h"

XmlError::XmlError(char letter, int number, const char* location) : error_(new GErrMsg(letter, number, nullptr, location)) {}

XmlError& XmlError::Text(const char* name, const GStr& text) {
  error_->SetAttr(name, text.c_str());
  return *this;
}

XmlError& XmlError::Number(const char* name, int64_t number) {
  error_->SetAttrNumber(name, number);
  return *this;
}

void XmlError::RaiseHttp() { throw new GHttpExc(error_.get()); }

void XmlError::RaiseFatal() { throw new GFatalExc(error_.get()); }

void RaiseTooDeep(const XMLNode& node, int32_t line, int limit) {
  const GStr location = GStr::Format("%s:%d", node.GetTree()->GetFileName().c_str(), line);
  XmlError('W', 13, location.c_str()).Number("limit", limit).RaiseFatal();
}
