// XSLProcessor objects (and the templates that make them).
#pragma once

#include "platform/msxml/automation/msxml_interfaces.h"
#include "platform/msxml/automation/xml_error_report.h"
#include "platform/msxml/xslt/xsl_style.h"

IXSLTemplate* NewXslTemplate();
IXSLProcessor* NewXslProcessor(const XslStyleRef& style);
