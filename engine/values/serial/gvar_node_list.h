// GVarNodeList: an ordered list of named variables (the arguments of a
// procedure call, the variables a cached page tree keeps), with its serial
// form:
//
//   count '{' ( name '=' holder )* '}'      e.g. "2{a=Z2.0,-1,-1:1#b=!}"
//
// where each holder is in the serial form of zen_serial.h. A name cannot
// hold '=' (the reader ends it there): the writer refuses one with C005
// rather than write what cannot be read back. The reader raises C005 with
// "GVarNodeList: Expected '{' got ..." when the form does not start with a
// count and '{', "GVarNodeList: Expected '}' got ..." when it does not end
// with '}', and the holder reader's errors for the holders.
#pragma once

#include <istream>
#include <ostream>
#include <vector>

#include "common/refptr.h"
#include "engine/values/model/gvar_node.h"

class GVarNodeList {
 public:
  int GetCount() const { return static_cast<int>(nodes_.size()); }
  const refptr<GVarNode>& GetNode(int index) const { return nodes_[static_cast<size_t>(index)]; }
  void Append(refptr<GVarNode> node) { nodes_.push_back(std::move(node)); }
  void Clear() { nodes_.clear(); }

  std::vector<refptr<GVarNode>>::const_iterator begin() const { return nodes_.begin(); }
  std::vector<refptr<GVarNode>>::const_iterator end() const { return nodes_.end(); }

 private:
  std::vector<refptr<GVarNode>> nodes_;
};

std::ostream& operator<<(std::ostream& out, const GVarNodeList& list);
// Appends the nodes read to the list.
std::istream& operator>>(std::istream& in, GVarNodeList& list);
