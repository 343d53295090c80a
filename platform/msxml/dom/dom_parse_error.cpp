// The parse error of a document's last load, as a snapshot.
#include "platform/msxml/dom/dom_parse_error.h"

#include "platform/msxml/automation/dispatched_object.h"
#include "platform/msxml/tree/xml_text.h"

namespace {

// Reports why a load failed, from a private copy of the failure record. Each property picks one
// field and passes it to Number or Text, which check the out pointer and fill it. A later load of
// the document does not alter an object handed out earlier.
class DomParseError final : public DispatchedObject<IXMLDOMParseError> {
 public:
  explicit DomParseError(XmlParseFailure failure) : failure_(std::move(failure)) {}

  HRESULT get_errorCode(int32_t* code) override { return Number(failure_.code, code); }
  HRESULT get_url(BSTR* url) override { return Text(failure_.url, url); }
  HRESULT get_reason(BSTR* reason) override { return Text(failure_.reason, reason); }
  HRESULT get_srcText(BSTR* text) override { return Text(failure_.source_line, text); }
  HRESULT get_line(int32_t* line) override { return Number(failure_.line, line); }
  HRESULT get_linepos(int32_t* column) override { return Number(failure_.column, column); }
  HRESULT get_filepos(int32_t* position) override { return Number(failure_.position, position); }

 protected:
  const IID& OwnIid() const override { return IID_IXMLDOMParseError; }

 private:
  static HRESULT Number(int32_t value, int32_t* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  // The stored strings are UTF-8 and are converted at every call, so each caller gets a BSTR of
  // its own and has to free it.
  static HRESULT Text(const std::string& value, BSTR* out) {
    if (!out) return E_POINTER;
    *out = Utf8ToBstr(value);
    return S_OK;
  }

  // Constant for the object's life, which is why the getters read it without entering the critical
  // section.
  const XmlParseFailure failure_;
};

}  // namespace

// The constructor takes its argument by value, so the record is copied here and the caller may
// overwrite its own afterwards.
IXMLDOMParseError* NewDomParseError(const XmlParseFailure& failure) { return new DomParseError(failure); }
