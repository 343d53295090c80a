// Raising the failure of an MSXML document's load: its parse error as S028
// when the document has one, else the COM error of the call.
#pragma once

#include "platform/msxml/automation/msxml_interfaces.h"

// S028 "MSXML parse error" (a GFuncExc) with "file" (only when `file` is
// given), "row", "col", "srctext" and "reason" (system code page) when the
// document's parse error has a code; otherwise ThrowComError(`result`,
// `method`).
[[noreturn]] void ThrowXmlParseError(IXMLDOMDocument2* document, HRESULT result, const char* method,
                                     const char* file);
