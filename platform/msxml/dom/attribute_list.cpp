/*
 * Finds attributes by qualified name and puts attribute nodes on an element, keeping one attribute
 * for each name. Put checks the node, adopts it into the element's tree when needed, then detaches
 * the old attribute before inserting the new one. Both go back to the caller as node objects if
 * asked for.
 */
#include "platform/msxml/dom/attribute_list.h"

#include "platform/msxml/automation/xml_error_report.h"
#include "platform/msxml/dom/node_members.h"

namespace xml_attributes {

xmlAttrPtr Find(xmlNodePtr element, const std::string& name) {
  for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
    BSTR qualified = xml_node::Name(reinterpret_cast<xmlNodePtr>(attribute));
    const bool same = BstrToUtf8(qualified) == name;
    SysFreeString(qualified);
    if (same) return attribute;
  }
  return nullptr;
}

HRESULT Put(const XmlTreeRef& tree, xmlNodePtr element, IXMLDOMNode* attribute, IXMLDOMNode** placed,
            IXMLDOMNode** replaced) {
  if (placed) *placed = nullptr;
  if (replaced) *replaced = nullptr;
  XmlNodeAccess* access = NodeAccessOf(attribute);
  xmlNodePtr given = access ? access->XmlNode() : nullptr;
  if (!given || given->type != XML_ATTRIBUTE_NODE) return FailWith(E_INVALIDARG, "Only attribute nodes are attributes");
  if (given->parent && given->parent != element) {
    return FailWith(E_FAIL, "The attribute belongs to another element: put a copy of it (cloneNode)");
  }
  // An attribute already on this element is used as it is, and Find then normally returns that
  // same node, so nothing is moved or reported as replaced.
  xmlNodePtr own = given->parent == element ? given : tree->Adopt(given);
  if (!own) return E_OUTOFMEMORY;
  BSTR name = xml_node::Name(own);
  xmlAttrPtr old = Find(element, BstrToUtf8(name));
  SysFreeString(name);
  if (old != reinterpret_cast<xmlAttrPtr>(own)) {
    if (old) tree->Detach(reinterpret_cast<xmlNodePtr>(old));
    tree->InsertAttribute(element, reinterpret_cast<xmlAttrPtr>(own));
    // The inserted attribute may refer to a namespace not declared in scope here, so the element's
    // declarations are brought into line.
    xmlReconciliateNs(tree->doc(), element);
  }
  const bool replacing = old && old != reinterpret_cast<xmlAttrPtr>(own);
  if (replaced && replacing) xml_node::Give(tree, reinterpret_cast<xmlNodePtr>(old), replaced);
  return placed ? xml_node::Give(tree, own, placed) : S_OK;
}

}  // namespace xml_attributes
