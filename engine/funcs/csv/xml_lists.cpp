// An XML text as nested lists, one list per element (XMLNode::ToHash).
#include "engine/funcs/csv/csv_handlers.h"
#include "engine/objects/xml/xml_node.h"
#include "engine/objects/xml/xml_tree.h"

namespace csv {

bool XmlToList(ZenItem& result, const PositionalArguments& arguments) {
  XMLInternalTree tree;
  tree.Load(arguments[0].GetString());
  if (arguments.Count() > 1 && arguments[1].GetBool()) tree.ExpandInstances(0);
  ZenItem elements;
  elements.SetList();
  for (XMLNodeIter child(tree.GetRoot()); child.Current(); child.Next()) child.Current()->ToHash(elements);
  result.Reset();
  result.TakeFrom(elements);
  return true;
}

}  // namespace csv
