// The parse error object of a document (errorCode 0 after a good load).
#pragma once

#include "platform/msxml/msxml_interfaces.h"
#include "platform/msxml/xml_tree.h"

IXMLDOMParseError* NewDomParseError(const XmlParseFailure& failure);
