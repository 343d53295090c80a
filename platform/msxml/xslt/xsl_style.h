// A compiled stylesheet shared by a template and its processors, and one
// transformation run over it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <libxslt/xsltInternals.h>

#include "platform/msxml/tree/xml_tree.h"

class XslStyle {
 public:
  explicit XslStyle(xsltStylesheetPtr style) : style_(style) {}
  ~XslStyle();
  XslStyle(const XslStyle&) = delete;
  XslStyle& operator=(const XslStyle&) = delete;
  xsltStylesheetPtr get() const { return style_; }

 private:
  xsltStylesheetPtr style_;
};
using XslStyleRef = std::shared_ptr<XslStyle>;

// Compiles a copy of `doc` (its URL the base of xsl:include and xsl:import,
// which read only below the read root); null with libxslt's messages in
// `error`.
XslStyleRef CompileXslStyle(xmlDocPtr doc, std::string& error);

// One global parameter: an XPath expression, or (quoted) a string.
struct XslParameter {
  std::string name;
  std::string value;
  bool is_string = true;
};

// An extension function: `call` gets the transform context of the run (whose
// _private is the `data` given to RunXslTransform).
struct XslFunction {
  std::string name;
  std::string namespace_uri;
  xmlXPathFunction call;
};

// Transforms `input` and writes the result, in its xsl:output encoding
// (UTF-8 with `force_utf8`), through `write`; false with libxslt's messages
// in `error`. Runs under a transformation's security preferences
// (xml_access_policy.h).
bool RunXslTransform(const XslStyle& style, xmlDocPtr input, const std::vector<XslParameter>& parameters,
                     const std::vector<XslFunction>& functions, void* data, bool force_utf8,
                     const std::function<bool(const char*, int)>& write, std::string& error);
