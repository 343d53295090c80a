// The XSLT processor of a stylesheet argument, with the current request
// added as its extension object.
#pragma once

#include "engine/values/model/zen_item.h"
#include "platform/msxml/automation/msxml_interfaces.h"
#include "platform/com/unknown.h"

// A string is the path of a cached stylesheet (none when it is missing, its
// load failed or it has no template); anything else must be a DOM document
// object (S029 "obj" otherwise). W001 "templ!=NULL"; S014 for a failed
// "IXSL_Template::putref_stylesheet", "createProcessor" or
// "GScriptRequest::QueryInterface".
ComPtr<IXSLProcessor> CreateXSLProcessor(const ZenItem& stylesheet);
// The DOM document of an object argument; S029 "Not a DOMDocument" with
// "obj" = the argument's variable name when it is none.
ComPtr<IXMLDOMDocument2> DocumentArgument(const ZenItem& argument);
// The cache object the calling thread generates records `file` as used.
void RecordUse(class CachedObject& file);
// The language of the calling thread's request ("" without one).
GStr RequestLanguage();
