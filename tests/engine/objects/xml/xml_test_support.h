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

#include <map>

#include "engine/objects/xml/xml_environment.h"
#include "engine/objects/xml/xml_node.h"
#include "engine/objects/xml/xml_tree.h"
#include "engine/values/model/gvar_node.h"
#include "tests/fakes/fake_object_cache.h"
#include "tests/fakes/raised_error.h"
#include "tests/fakes/scoped_install.h"

// The application as the trees see it: a rights table or none, the cached
// objects a test puts in, a translation table or none.
class TestXmlEnvironment : public XmlEnvironment {
 public:
  bool HasRightsTable() override { return has_rights_table; }
  bool HasGroupMembersTable() override { return has_group_members_table; }
  bool HasTranslationTable() override { return has_translation_table; }
  refptr<GCacheObj> FindCachedObject(const char* name) override {
    const auto found = objects.find(name);
    return found == objects.end() ? nullptr : found->second;
  }
  refptr<GCTranslation> Translations() override { return translations; }

  bool has_rights_table = false;
  bool has_group_members_table = false;
  bool has_translation_table = false;
  std::map<std::string, refptr<GCacheObj>> objects;
  refptr<GCTranslation> translations;
};

using ScopedXmlEnvironment = ScopedInstall<XmlEnvironment, InstallXmlEnvironment>;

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

// A tree of `owner` (may be null) whose root is a document node holding the
// top-level elements of `text`, as a text tree has.
inline refptr<XMLTree> OwnedTree(CachedObject* owner, const char* text) {
  refptr<XMLTree> tree = new XMLTree(owner);
  tree->SetRoot(std::make_unique<XMLNode>(tree.get()));
  tree->SetLineCount(1);
  tree->GetRoot()->LoadText(text);
  return tree;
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

// A list value as text: "{name=value,name={...},{unnamed}}".
inline std::string ListText(const ZenItem& item) {
  if (item.GetType() != ZEN_LIST) return item.GetString();
  std::string text = "{";
  for (int i = 0; i < item.GetListCount(); ++i) {
    const refptr<ZenItem> element = item.GetListItem(i);
    if (i) text += ",";
    if (element->HasName()) text += element->GetName().str() + "=";
    text += ListText(*element);
  }
  return text + "}";
}

// The list value of the top-level elements of `tree`.
inline std::string TopLevelList(const XMLTree& tree) {
  ZenItem list;
  list.SetList();
  const XMLNode& root = *tree.GetRoot();
  for (int i = 0; i < root.GetChildCount(); ++i) root.GetChild(i)->ToHash(list);
  return ListText(list);
}

// The code of a raised engine error ("H004").
inline std::string RaisedCode(const GFatalExc& raised) { return raised.GetError()->GetCode().str(); }
