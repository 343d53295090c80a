// The libxml2 node behind a node object of ours (documents included), for
// the other MSXML classes: found by dynamic_cast from any of its interfaces.
#pragma once

#include "platform/msxml/msxml_interfaces.h"
#include "platform/msxml/xml_tree.h"

class XmlNodeAccess {
 public:
  virtual ~XmlNodeAccess() = default;
  virtual xmlNodePtr XmlNode() const = 0;
  virtual XmlTreeRef Tree() const = 0;
};

// The access of `object` when it is a node object of ours; else null.
XmlNodeAccess* NodeAccessOf(IUnknown* object);

// A new node object over `node` of `tree` (a document node gives a
// document object sharing the tree); null for null.
IXMLDOMNode* WrapXmlNode(const XmlTreeRef& tree, xmlNodePtr node);
// A new document object over `tree`.
IXMLDOMDocument2* NewDomDocument(const XmlTreeRef& tree);
// A new list object over `nodes` of `tree`.
IXMLDOMNodeList* NewDomNodeList(const XmlTreeRef& tree, std::vector<xmlNodePtr> nodes);
// The nodes `xpath` (UTF-8) selects from `node`, with the prefixes of the
// tree's selection namespaces ("xmlns:p='uri' ..."); false for an
// expression that does not compile or select nodes.
bool SelectXmlNodes(const XmlTree& tree, xmlNodePtr node, const std::string& xpath, std::vector<xmlNodePtr>& nodes);
