// XSLTemplate objects: a stylesheet compiled once, from which processors
// are made for each run.
#include "platform/msxml/automation/dispatched_object.h"
#include "platform/msxml/tree/xml_node_access.h"
#include "platform/msxml/xslt/xsl_processor.h"

namespace {

class XslTemplate final : public DispatchedObject<IXSLTemplate> {
 public:
  ~XslTemplate() override {
    std::lock_guard inside(ProcessComCriticalSection());
    // Dropped here, inside the lock: the member's own destruction comes only after the body has
    // ended and `inside` has let go.
    style_.reset();
  }

  HRESULT putref_stylesheet(IXMLDOMNode* stylesheet) override {
    std::lock_guard inside(ProcessComCriticalSection());
    XmlNodeAccess* access = NodeAccessOf(stylesheet);
    // The node has to be the document itself, since the whole tree's document is what gets
    // compiled below.
    if (!access || access->XmlNode()->type != XML_DOCUMENT_NODE) return E_INVALIDARG;
    std::string error;
    // Compiled into a local first, so a failed compile leaves the earlier stylesheet in place for
    // createProcessor.
    XslStyleRef style = CompileXslStyle(access->Tree()->doc(), error);
    if (!style) {
      ReportXmlError(error);
      return E_FAIL;
    }
    // Replaces only this template's reference; the old style lives on while another XslStyleRef
    // holds it.
    style_ = std::move(style);
    return S_OK;
  }
  HRESULT createProcessor(IXSLProcessor** processor) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!processor) return E_POINTER;
    *processor = nullptr;
    if (!style_) return E_FAIL;  // no stylesheet yet
    *processor = NewXslProcessor(style_);
    return S_OK;
  }

 protected:
  const IID& OwnIid() const override { return IID_IXSLTemplate; }

 private:
  XslStyleRef style_;
};

}  // namespace

IXSLTemplate* NewXslTemplate() { return new XslTemplate; }
