// XSLProcessor objects (and the templates that make them).
#pragma once

#include "platform/msxml/msxml_interfaces.h"
#include "platform/msxml/xsl_style.h"

IXSLTemplate* NewXslTemplate();
IXSLProcessor* NewXslProcessor(const XslStyleRef& style);
// Leaves `text` (UTF-8) as the thread's error information, for the caller
// of a failing method.
void ReportXmlError(const std::string& text);
