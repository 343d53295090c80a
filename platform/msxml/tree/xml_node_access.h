// The libxml2 node behind a node object of ours (documents included), for
// the other MSXML classes: found by dynamic_cast from any of its interfaces.
#pragma once

#include "platform/com/unknown.h"
#include "platform/msxml/tree/xml_tree.h"

class XmlNodeAccess {
 public:
  virtual ~XmlNodeAccess() = default;
  virtual xmlNodePtr XmlNode() const = 0;
  virtual XmlTreeRef Tree() const = 0;
  // Takes a reference unless the object is already going (its last one
  // released), for the tree's record of node objects.
  virtual bool AddRefUnlessGoing() = 0;
};

// The access of `object` when it is a node object of ours; else null.
inline XmlNodeAccess* NodeAccessOf(IUnknown* object) {
  return object ? dynamic_cast<XmlNodeAccess*>(object) : nullptr;
}
