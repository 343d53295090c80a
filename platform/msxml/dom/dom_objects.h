// The objects of the document object model over a tree, made where one
// node, list or map hands out another.
#pragma once

#include <string>
#include <vector>

#include "platform/msxml/automation/msxml_interfaces.h"
#include "platform/msxml/tree/xml_tree.h"

// The node object of `node` of `tree`: the one that already stands for it,
// else a new one of the node's kind (a document node gives a document
// object sharing the tree); null for null.
IXMLDOMNode* WrapXmlNode(const XmlTreeRef& tree, xmlNodePtr node);
// A new document object over `tree`.
IXMLDOMDocument2* NewDomDocument(const XmlTreeRef& tree);
// A new list object over `nodes` of `tree`.
IXMLDOMNodeList* NewDomNodeList(const XmlTreeRef& tree, std::vector<xmlNodePtr> nodes);
// The attributes of `element` of `tree`, as they are whenever asked.
IXMLDOMNamedNodeMap* NewDomNamedNodeMap(const XmlTreeRef& tree, xmlNodePtr element);
// The nodes `xpath` (UTF-8) selects from `node`, with the prefixes of the
// tree's selection namespaces ("xmlns:p='uri' ..."); false for an
// expression that does not compile or select nodes.
bool SelectXmlNodes(const XmlTree& tree, xmlNodePtr node, const std::string& xpath, std::vector<xmlNodePtr>& nodes);
