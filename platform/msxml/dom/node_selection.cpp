// XPath selection from a node, with the document's selection namespaces.
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "platform/msxml/dom/dom_objects.h"

namespace {

// "xmlns:p='uri' xmlns:q=\"uri\"" as prefix and URI pairs.
void RegisterNamespaces(xmlXPathContextPtr context, const std::string& declarations) {
  size_t at = 0;
  while ((at = declarations.find("xmlns:", at)) != std::string::npos) {
    // For xmlns:p='uri' the equals sign is at 7 and the closing quote at 12, so the prefix is 1
    // character from 6 and the URI 3 characters from 9. The next search starts at 13.
    const size_t equals = declarations.find('=', at);
    // A declaration cut short ends the scan, but those registered before it stay in force.
    if (equals == std::string::npos || equals + 1 >= declarations.size()) return;
    const char quote = declarations[equals + 1];
    const size_t end = declarations.find(quote, equals + 2);
    if (end == std::string::npos) return;
    const std::string prefix = declarations.substr(at + 6, equals - at - 6);
    const std::string uri = declarations.substr(equals + 2, end - equals - 2);
    xmlXPathRegisterNs(context, reinterpret_cast<const xmlChar*>(prefix.c_str()),
                       reinterpret_cast<const xmlChar*>(uri.c_str()));
    at = end + 1;
  }
}

}  // namespace

// False means that the expression failed or gave something other than a node set, such as a number
// from count(). An empty node set is a success. Matches are appended, so earlier contents of the
// vector remain.
bool SelectXmlNodes(const XmlTree& tree, xmlNodePtr node, const std::string& xpath, std::vector<xmlNodePtr>& nodes) {
  xmlXPathContextPtr context = xmlXPathNewContext(tree.doc());
  if (!context) return false;
  context->node = node;
  RegisterNamespaces(context, tree.selection_namespaces);
  xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context);
  const bool selected = result && result->type == XPATH_NODESET;
  if (selected && result->nodesetval) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      // Namespace entries are xmlNs structures behind a node pointer, and libxml2 frees its copies
      // with the result, so they must not outlive this loop.
      if (result->nodesetval->nodeTab[i]->type != XML_NAMESPACE_DECL) nodes.push_back(result->nodesetval->nodeTab[i]);
    }
  }
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  return selected;
}
