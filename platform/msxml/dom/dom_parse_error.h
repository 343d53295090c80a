// The parse error object of a document (errorCode 0 after a good load).
#pragma once

#include "platform/msxml/automation/msxml_interfaces.h"
#include "platform/msxml/tree/xml_tree.h"

IXMLDOMParseError* NewDomParseError(const XmlParseFailure& failure);
