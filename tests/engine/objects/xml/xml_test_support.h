// What the tests of the engine's XML trees share: trees parsed from texts,
// a compact rendering of a subtree, and the raised errors.
//
// Rendering: tag "@" line, then "[name=value ...]" for the attributes,
// "'body'" for a text, "{child child}" for the children; a root's rendering
// is that of its children, with its own text first when it has one.
//   <a x="1">t<b/></a>   renders   a@1[x=1]'t'{b@1}
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "engine/objects/xml/xml_node.h"
#include "engine/objects/xml/xml_tree.h"
#include "engine/values/model/gvar_node.h"
#include "tests/fakes/raised_error.h"

inline std::string RenderNode(const XMLNode& node) {
  std::string text = node.GetTag().str() + "@" + std::to_string(node.GetLine());
  if (node.GetAttributes().GetCount() > 0) {
    text += "[";
    for (const refptr<GVarNode>& attribute : node.GetAttributes()) {
      if (text.back() != '[') text += " ";
      text += attribute->GetName().str() + "=" + attribute->GetItem()->GetString();
    }
    text += "]";
  }
  if (!node.GetBody().IsEmpty()) text += "'" + node.GetBody().str() + "'";
  if (node.GetChildCount() > 0) {
    text += "{";
    for (int i = 0; i < node.GetChildCount(); ++i) text += (i ? " " : "") + RenderNode(*node.GetChild(i));
    text += "}";
  }
  return text;
}

inline std::string RenderRoot(const XMLNode& root) {
  std::string text = root.GetBody().IsEmpty() ? "" : "'" + root.GetBody().str() + "'";
  for (int i = 0; i < root.GetChildCount(); ++i) text += (text.empty() ? "" : " ") + RenderNode(*root.GetChild(i));
  return text;
}

// A text tree of `text`.
inline refptr<XMLInternalTree> ParseText(const char* text) {
  refptr<XMLInternalTree> tree = new XMLInternalTree();
  tree->Load(text);
  return tree;
}

// The serial form of a node.
inline std::string Serial(const XMLNode& node) {
  std::ostringstream out;
  node.Write(out);
  return out.str();
}

// The code of a raised engine error ("H004").
inline std::string RaisedCode(const GFatalExc& raised) { return raised.GetError()->GetCode().str(); }
