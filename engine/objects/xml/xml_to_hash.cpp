// The list value of a subtree, as "xml2list" and the zul tag hand it to
// pages: per element "_type" (the tag), "_access_type" (a letter that is
// set), the attributes, "_body" (a text that is not empty), "_location"
// ("name:line") and "_subs" (the child elements' values, when any), under
// the element's "id" ("#" before an id of digits only) or unnamed. Elements
// with the access letter 'D' are left out with their subtrees.
#include <algorithm>
#include <cctype>

#include "engine/objects/xml/xml_errors.h"
#include "engine/objects/xml/xml_node.h"
#include "engine/objects/xml/xml_tree.h"
#include "engine/values/model/gvar_node.h"

namespace {

bool IsAllDigits(const GStr& text) {
  const std::string_view view = text.view();
  return std::all_of(view.begin(), view.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void AddText(ZenItem& list, const char* name, const char* text) {
  const ZenItem item(text);
  list.AddToList(&item, name, false);
}

}  // namespace

void XMLNode::ToHash(ZenItem& target) const { AddListValue(target, Level()); }

void XMLNode::AddListValue(ZenItem& target, int level) const {
  if (access_ == 'D') return;
  if (level > kMaxDepth) RaiseTooDeep(*this, line_, kMaxDepth);
  ZenItem subs;
  subs.SetList();
  for (const std::unique_ptr<XMLNode>& child : children_) {
    child->CheckSanity(this);
    if (child->access_ != 'D' && !child->tag_.IsEmpty()) child->AddListValue(subs, level + 1);
  }

  ZenItem value;
  value.SetList();
  AddText(value, "_type", tag_.c_str());
  if (access_ != kNoAccess) AddText(value, "_access_type", GStr(access_, 1).c_str());
  for (const refptr<GVarNode>& attribute : attributes_) {
    const ZenItem empty;
    const ZenItem* item = attribute->GetItem() ? attribute->GetItem().get() : &empty;
    value.AddToList(item, attribute->GetName().c_str(), false);
  }
  if (!body_.IsEmpty()) AddText(value, "_body", body_.c_str());
  AddText(value, "_location", GStr::Format("%s:%d", tree_->GetName().c_str(), line_).c_str());
  if (subs.GetListCount() > 0) value.AddToList(&subs, "_subs", false);

  GStr id;
  if (!GetAttributeText("id", id) || id.IsEmpty()) {
    target.AddToList(&value, nullptr, true);
    return;
  }
  const GStr key = IsAllDigits(id) ? GStr::Format("#%s", id.c_str()) : id;
  if (target.FindMember(key.c_str())) {
    XmlError('S', 7)
        .Text("file", tree_->GetFileName())
        .Number("line", line_)
        .Text("id", key)
        .RaiseFatal();
  }
  target.AddToList(&value, key.c_str(), true);
}
