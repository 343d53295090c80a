// An element's attributes as the element and its attribute map change them.
#pragma once

#include <string>

#include "platform/msxml/automation/msxml_interfaces.h"
#include "platform/msxml/tree/xml_tree.h"

namespace xml_attributes {

// The attribute of that qualified name ("p:name" for one in a namespace),
// or null.
xmlAttrPtr Find(xmlNodePtr element, const std::string& name);
// Puts the attribute node `attribute` (a copy when it belongs to another
// document) on `element`, detaching the one of the same name, which goes
// to `replaced` (null when none). The attribute placed goes to `placed`.
// An attribute of another element is refused, with the reason reported.
HRESULT Put(const XmlTreeRef& tree, xmlNodePtr element, IXMLDOMNode* attribute, IXMLDOMNode** placed,
            IXMLDOMNode** replaced);

}  // namespace xml_attributes
