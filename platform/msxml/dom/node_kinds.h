// The node objects of each kind, as WrapXmlNode makes them.
#pragma once

#include "platform/msxml/automation/msxml_interfaces.h"
#include "platform/msxml/tree/xml_tree.h"

IXMLDOMNode* NewDomElement(const XmlTreeRef& tree, xmlNodePtr element);
IXMLDOMNode* NewDomAttribute(const XmlTreeRef& tree, xmlNodePtr attribute);
// Text, CDATA sections and comments.
IXMLDOMNode* NewDomCharacterData(const XmlTreeRef& tree, xmlNodePtr node);
IXMLDOMNode* NewDomProcessingInstruction(const XmlTreeRef& tree, xmlNodePtr instruction);
// Fragments, document types and any other node: the node members only.
IXMLDOMNode* NewDomPlainNode(const XmlTreeRef& tree, xmlNodePtr node);
